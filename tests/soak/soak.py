#!/usr/bin/env python3
"""The viewer left playing for a long time (30 minutes by default): a real JVM
host on the real library (its keep-alive thread beats), the real viewer
playing a generated clip that is opened again every few minutes, and a remote
command every 100 ms. Once a minute the viewer's and the host's resident
memory and the viewer's CPU time are sampled; at the end both must be flat.

  soak.py --java J --classpath CP --libdir D --viewer V --minutes N [--clip CLIP]

Runs inside run_in_xsession.sh --panel (tests/soak/run_soak.sh does that).
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import (Block, Host, Log, check, end_process, finish, hexed, panel_window,  # noqa: E402
                         process_alive, reap, rss_kib, say, wait_until, window_info)

NEXT_KEY, STOP_KEY, PLAY_KEY = 11, 89, 7
# The stream of keys: strip, volume, skips both ways, keys the viewer only logs.
KEYS = [(24, 0), (13, 0), (14, 0), (20, 0), (8, 3), (26, 0), (9, 3), (24, 0), (13, 0), (14, 0)]
CLIP_SECONDS = 240
REOPEN_SECONDS = 180          # NEXT_KEY opens the clip again before it ends
WARM_UP_MINUTES = 3
RSS_GROWTH_LIMIT_KIB = 16 * 1024
CPU_GROWTH_FACTOR, CPU_GROWTH_SLACK = 1.5, 3.0   # later minutes against the first ones (per cent)


def make_clip(path):
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
         "-f", "lavfi", "-i", "testsrc2=size=384x216:rate=25:duration=%d" % CLIP_SECONDS,
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=%d" % CLIP_SECONDS,
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-b:a", "64k", "-shortest", "-movflags", "+faststart", path], check=True)


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def slope_kib_per_minute(samples):
    """Least-squares slope of RSS over the minutes given."""
    xs = [m for m, _ in samples]
    ys = [r for _, r in samples]
    if len(xs) < 2:
        return 0.0
    mx, my = statistics.mean(xs), statistics.mean(ys)
    den = sum((x - mx) ** 2 for x in xs)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / den if den else 0.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--java", required=True)
    parser.add_argument("--classpath", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--minutes", type=int, default=30)
    parser.add_argument("--clip")
    args = parser.parse_args()

    folder = os.path.join(os.environ["XSESSION_DIR"], "soak")
    data = os.path.join(folder, "data")
    os.makedirs(data)
    clip = args.clip or os.path.join(folder, "clip.mp4")
    if not args.clip:
        say("making a %d s clip" % CLIP_SECONDS)
        make_clip(clip)

    panel = panel_window()
    check(panel and window_info(panel)["mapped"], "the panel shows before playback")
    block_name = "/cv_soak_%d" % os.getpid()
    host = Host(args, folder, block_name)
    block = Block(block_name)
    viewer_log = Log(os.path.join(data, "CinevoViewer.txt"))
    pid = 0
    try:
        check(host.number("activate", hexed(clip), hexed("Soak"), 0) == 1, "activatePlayer gives 1")
        pid = host.number("launch", hexed(args.viewer), hexed(data))
        say("viewer started, pid", pid)
        check(viewer_log.wait_count("bPlayerActive = TRUE", 1, 30), "playback becomes active")

        samples = []  # (minute, viewer RSS KiB, CPU per cent over the minute, host RSS KiB, viewer beat)
        start = time.monotonic()
        last_cpu, last_time = cpu_seconds(pid), start
        next_sample, next_reopen = start + 60, start + REOPEN_SECONDS
        sent = 0
        print("minute  viewer RSS MiB  viewer CPU %  host RSS MiB  viewer beat", flush=True)
        while time.monotonic() - start < args.minutes * 60:
            if not process_alive(pid):
                check(False, "the viewer died after %.0f s" % (time.monotonic() - start))
                break
            now = time.monotonic()
            if now >= next_reopen:
                host.ask("send", NEXT_KEY, 0)
                next_reopen += REOPEN_SECONDS
            else:
                code, arg = KEYS[sent % len(KEYS)]
                host.ask("send", code, arg)
            sent += 1
            if now >= next_sample:
                cpu = cpu_seconds(pid)
                minute = round((now - start) / 60)
                row = (minute, rss_kib(pid), 100.0 * (cpu - last_cpu) / (now - last_time),
                       rss_kib(host.proc.pid), block.u32(Block.VIEWER_BEAT))
                samples.append(row)
                print("%6d  %14.1f  %11.1f  %12.1f  %11d" % (row[0], row[1] / 1024, row[2], row[3] / 1024, row[4]),
                      flush=True)
                last_cpu, last_time = cpu, now
                next_sample += 60
            time.sleep(max(0.0, 0.1 - (time.monotonic() - now)))

        say("%d commands sent" % sent)
        settled = [s for s in samples if s[0] > WARM_UP_MINUTES]
        if len(settled) >= 2:
            early, late = settled[:5], settled[-5:]
            for what, index in (("viewer", 1), ("host", 3)):
                growth = statistics.mean(s[index] for s in late) - statistics.mean(s[index] for s in early)
                slope = slope_kib_per_minute([(s[0], s[index]) for s in settled])
                say("%s RSS: %+.0f KiB from the first to the last minutes, slope %+.1f KiB/min"
                    % (what, growth, slope))
                check(growth < RSS_GROWTH_LIMIT_KIB, "%s memory stays flat (%+.0f KiB)" % (what, growth))
            cpu_early = statistics.mean(s[2] for s in early)
            cpu_late = statistics.mean(s[2] for s in late)
            say("viewer CPU: %.1f %% in the first minutes, %.1f %% in the last" % (cpu_early, cpu_late))
            check(cpu_late <= cpu_early * CPU_GROWTH_FACTOR + CPU_GROWTH_SLACK,
                  "viewer CPU stays flat (%.1f %% -> %.1f %%)" % (cpu_early, cpu_late))
            beats = [s[4] for s in samples]
            check(all(b > a for a, b in zip(beats, beats[1:])), "the viewer's heartbeat moves every minute")
        else:
            say("too short for the flatness checks (needs more than %d minutes)" % (WARM_UP_MINUTES + 1))

        host.ask("send", STOP_KEY, 0)
        code = host.ask("waitviewer", 15)
        check(code == "0", "the viewer ends after STOP_KEY with exit code 0 (%s)" % code)
        reap(pid)
        check(wait_until(lambda: window_info(panel)["mapped"], 5), "the panel shows after the soak")
    finally:
        if pid:
            end_process(pid)
        host.quit()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
