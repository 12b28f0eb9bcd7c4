#!/usr/bin/env python3
"""The viewer against mpv as a user can run it, and the library's store path,
each measured side by side in one run and printed as a ratio.

  viewer_bench.py --build DIR [--runs N] [--seconds S] [--short-runs N] [--only NAME...]

Runs inside an X session (tests/xsession/run_in_xsession.sh) on a display
numbered below 10, with a PulseAudio null sink of the session's own: every
player sends its sound there and draws on the same screen. Benchmarks:
  players   CPU seconds and peak memory over S seconds of a 1080p H.264 clip
            with sound, and the time from start to the first picture on the
            screen; the viewer and three mpv runs (MPV_PEERS), alternating
  store     getStartPos missing on a file of 100 000 records against one
            sequential read of that file (cat to /dev/null)
"""
import argparse
import mmap
import os
import re
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from e2e_support import Host, Log, Sound, hexed, remove_block, seconds_of_day, wait_until  # noqa: E402

STOP_KEY = 89
# mpv as a user can run it, side by side with the viewer: (name, what it is, arguments).
MPV_PEERS = [
    ("mpv-list", "--no-config with the viewer's output list, nothing forced beyond it",
     ["--no-config", "--vo=gpu,x11", "--hwdec=auto-safe", "--fs"]),
    ("mpv-plain", "--no-config, mpv's own defaults", ["--no-config", "--fs"]),
    ("mpv-egl", "forced onto EGL with the viewer's earlier settings (like for like with a named context)",
     ["--no-config", "--vo=gpu,x11", "--gpu-context=x11egl", "--hwdec=auto-safe", "--fs", "--keepaspect=yes",
      "--osc=no", "--osd-level=0", "--load-scripts=no", "--ytdl=no", "--input-default-bindings=no",
      "--input-vo-keyboard=no", "--volume=50"]),
]


def make_clip(path):
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    print("making the 30 s 1080p clip %s (once, about a minute)" % path, flush=True)
    part = path + ".part.mp4"
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
         "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=30",
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
         "-vf", "noise=alls=12:allf=t+u", "-c:v", "libx264", "-preset", "veryfast", "-crf", "23",
         "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a", "128k", "-shortest",
         "-movflags", "+faststart", part], check=True)
    os.replace(part, path)


class StandInHost:
    """The host's side of the command block without a JVM: the title, the heartbeat every
    second and a command now and then, written where the library writes them."""

    def __init__(self, name, url, title):
        self.path = "/dev/shm" + name
        fd = os.open(self.path, os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o600)
        os.ftruncate(fd, 432)
        self.view = mmap.mmap(fd, 432)
        os.close(fd)
        self.view[44:44 + len(url) + 1] = url.encode() + b"\0"
        self.view[299:299 + len(title) + 1] = title.encode() + b"\0"
        self.stop = threading.Event()
        self.beater = threading.Thread(target=self.beat, daemon=True)
        self.beater.start()

    def beat(self):
        while not self.stop.wait(1.0):
            struct.pack_into("<I", self.view, 36, (struct.unpack_from("<I", self.view, 36)[0] + 1) & 0xFFFFFFFF)

    def post(self, code, arg=0):
        struct.pack_into("<ii", self.view, 16, code, arg)
        struct.pack_into("<I", self.view, 0, (struct.unpack_from("<I", self.view, 0)[0] + 1) & 0xFFFFFFFF)

    def close(self):
        self.stop.set()
        self.beater.join()
        self.view.close()
        os.unlink(self.path)


def parse_probe(proc):
    """(ms to the first picture, wall clock of the start)."""
    first = proc.stdout.readline()
    m = re.match(r"first_frame_ms=(-?[\d.]+) start_epoch=([\d.]+)", first)
    return (float(m.group(1)), float(m.group(2))) if m else (-1.0, time.time())


def finish_probe(proc):
    rest = proc.stdout.read()
    proc.wait()
    m = re.search(r"cpu_s=([\d.]+) maxrss_kib=(\d+) wall_s=([\d.]+) exit=(\d+)", rest)
    if not m:
        raise SystemExit("first_frame_probe gave no figures: %r (see its output beside the logs)" % rest)
    return {"cpu": float(m.group(1)), "rss": int(m.group(2)), "wall": float(m.group(3))}


def run_viewer(args, work, n, full):
    """full: plays args.seconds from the first picture, else stops at the first picture."""
    folder = os.path.join(work, "viewer%d" % n)
    os.makedirs(folder)
    name = "/cv_bench_%d_%d" % (os.getpid(), n)
    host = StandInHost(name, args.clip, "CinevoViewer benchmark")
    try:
        proc = subprocess.Popen([args.probe, "--timeout", "30", "--", args.viewer], cwd=folder,
                                env=dict(os.environ, CINEVO_BLOCK_NAME=name), stdout=subprocess.PIPE,
                                stderr=open(os.path.join(folder, "CinevoViewer.out"), "w"), text=True)
        first, started = parse_probe(proc)
        if full:
            time.sleep(args.seconds)
        host.post(STOP_KEY)
        result = finish_probe(proc)
    finally:
        host.close()
    result["first"] = first
    log = Log(os.path.join(folder, "CinevoViewer.txt"))
    # When the player was given the URL, after the program's own start-up.
    url = [stamp for stamp, text in log.entries() if text.startswith("URL: ")]
    result["url"] = ((url[0] - seconds_of_day(started)) % 86400) * 1000 if url else -1
    result["output"] = next((t for t in log.lines() if t.startswith("Video output: ")), "no output line")
    return result


def run_mpv(args, work, peer, n, full):
    name, _, options = peer
    err = os.path.join(work, "%s%d.out" % (name, n))
    proc = subprocess.Popen([args.probe, "--timeout", "30", "--", args.mpv] + options +
                            ["--end=%g" % (args.seconds if full else 1), args.clip],
                            stdout=subprocess.PIPE, stderr=open(err, "w"), text=True)
    first, _ = parse_probe(proc)
    result = finish_probe(proc)
    result["first"] = first
    with open(err, errors="replace") as f:
        said = f.read()
    result["output"] = " ".join(re.findall(r"^ *([AV]O: \[\S+\])", said, re.M)) or "?"
    return result


def verdict(ratio, goal):
    return "%.3f (goal <= %.2f: %s)" % (ratio, goal, "met" if ratio <= goal else "MISSED")


def bench_players(args, work):
    players = ["viewer"] + [peer[0] for peer in MPV_PEERS]
    peers = {peer[0]: peer for peer in MPV_PEERS}
    full = {who: [] for who in players}
    firsts = {who: [] for who in players}
    outputs, urls = {}, []
    n = 0
    # Round after round, each in a turned order, so that a slow phase of the shared machine
    # hits every player alike; medians.
    for i in range(args.runs + args.short_runs):
        is_full = i < args.runs
        for who in players[i % len(players):] + players[:i % len(players)]:
            n += 1
            r = run_viewer(args, work, n, is_full) if who == "viewer" else run_mpv(args, work, peers[who], n, is_full)
            firsts[who].append(r["first"])
            outputs.setdefault(who, r["output"])
            if who == "viewer":
                urls.append(r["url"])
            if is_full:
                full[who].append(r)
                print("  %-9s run %d: CPU %.2f s, peak RSS %d MiB, first picture %.0f ms"
                      % (who, i + 1, r["cpu"], r["rss"] // 1024, r["first"]), flush=True)
    med = {who: {"cpu": statistics.median(r["cpu"] for r in full[who]),
                 "rss": statistics.median(r["rss"] for r in full[who]) / 1024,
                 "first": statistics.median(f for f in firsts[who] if f >= 0)} for who in players}
    print("players (medians; CPU and memory of %d runs of %g s playback, first picture of %d start-ups):"
          % (args.runs, args.seconds, args.runs + args.short_runs))
    for who in players:
        what = "" if who == "viewer" else " = mpv " + " ".join(peers[who][2])
        print("  %-9s %s%s" % (who, outputs[who], what))
    print("  %-26s" % "" + "".join("%12s" % who for who in players) + "   viewer against the cheapest mpv")
    for key, label, unit, goal in (("cpu", "CPU seconds", "%.2f", 1.05), ("rss", "peak RSS, MiB", "%.0f", 1.15),
                                   ("first", "start to first picture, ms", "%.0f", 1.10)):
        cheapest = min(players[1:], key=lambda who: med[who][key])
        ratios = "  ".join("%s %.3f" % (who, med["viewer"][key] / med[who][key]) for who in players[1:])
        print("  %-26s" % label + "".join("%12s" % (unit % med[who][key]) for who in players) +
              "   %s %s; %s" % (cheapest, verdict(med["viewer"][key] / med[cheapest][key], goal), ratios))
    print("  the viewer hands the URL to its player %.0f ms after its start (median)" % statistics.median(urls))
    for who in players:
        print("  first pictures, %-9s" % who, " ".join("%.0f" % f for f in firsts[who]), flush=True)


def bench_store(args, work, records=100000, rounds=15):
    folder = os.path.join(work, "store")
    os.makedirs(folder)
    path = os.path.join(folder, "CinevoWiz.bin")
    with open(path, "wb") as f:
        for key in range(1, records + 1):
            title = ("Title %d" % key).encode()
            f.write(struct.pack("<ii8s124s", key, key % 7200, b"bench", title))
    empty = os.path.join(folder, "empty")
    open(empty, "wb").close()
    block = "/cv_bench_store_%d" % os.getpid()
    host = Host(args, folder, block)
    try:
        host.ask("startup", hexed(folder))
        missing = hexed("987654321")
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
        host.ask("getpos", missing)
        store, cat, spawn = [], [], []
        for _ in range(rounds):
            t = time.perf_counter()
            answer = host.number("getpos", missing)
            store.append(time.perf_counter() - t)
            t = time.perf_counter()
            subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)
            cat.append(time.perf_counter() - t)
            t = time.perf_counter()
            subprocess.run(["cat", empty], stdout=subprocess.DEVNULL, check=True)
            spawn.append(time.perf_counter() - t)
        if answer != 0:
            print("  getStartPos of a missing title gave %d, not 0" % answer)
    finally:
        host.quit()
        remove_block("/dev/shm" + block)
    s, c, e = (statistics.median(x) * 1000 for x in (store, cat, spawn))
    print("store, getStartPos miss over %d records (%.1f MB): %.1f ms; cat to /dev/null %.1f ms: ratio %.2f"
          % (records, os.path.getsize(path) / 1e6, s, c, s / c))
    print("  cat of an empty file takes %.1f ms (starting a process): against the read alone, ratio %.2f"
          % (e, s / max(c - e, 0.001)), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=2, help="runs of each player with playback")
    parser.add_argument("--seconds", type=float, default=10, help="playback per run, from the first picture")
    parser.add_argument("--short-runs", type=int, default=4, help="extra start-up runs of each player")
    parser.add_argument("--viewer", help="another viewer program to measure (default: the build's)")
    parser.add_argument("--only", nargs="*", default=["players", "store"])
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.viewer = os.path.abspath(args.viewer or os.path.join(build, "viewer", "CinevoViewer"))
    args.probe = os.path.join(build, "bench", "first_frame_probe")
    args.libdir = os.path.join(build, "bridge")
    args.classpath = os.path.join(build, "java", "cinevo-host.jar") + ":" + \
        os.path.join(build, "tests", "e2e", "cinevo-e2e-host.jar")
    args.java = os.path.join(os.environ.get("JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64"), "bin", "java")
    args.mpv = "mpv"
    args.clip = os.path.join(build, "bench", "clip1080.mp4")
    display = os.environ.get("DISPLAY", "")
    number = re.match(r"^:(\d+)", display)
    if not number or int(number.group(1)) >= 10:
        raise SystemExit("run on a local X display numbered below 10 (mpv takes :10 and above for remote "
                         "ones and draws without shared memory there); DISPLAY=%r" % display)
    make_clip(args.clip)
    work = os.path.join(os.environ.get("XSESSION_DIR", "/tmp"), "bench")
    os.makedirs(work, exist_ok=True)
    sound = Sound(work)
    try:
        print("display %s, %s" % (display, subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip() + " cores"))
        if "players" in args.only:
            bench_players(args, work)
        if "store" in args.only:
            bench_store(args, work)
    finally:
        sound.close()


if __name__ == "__main__":
    main()
