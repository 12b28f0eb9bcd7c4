#!/usr/bin/env python3
"""Remote-key latency: sendCommand in a real host JVM, through the real library,
to the command's line in the real viewer's log. The viewer with the wake-up
(the default) against the same viewer with it turned off (CINEVO_COMMAND_WAKE=0,
the 250 ms poll alone), one after the other in the same run.

  key_bench.py --build DIR [--keys N] [--modes wake poll]

Runs inside an X session (tests/xsession/run_in_xsession.sh) with a PulseAudio
null sink of its own. For each key the host waits a random 0-250 ms (any phase
of the viewer's poll), calls sendCommand(SELECT) and notes the wall clock just
before the call; the latency is the time stamp of the "SELECT" line in the
viewer's log (whole milliseconds) minus that.
"""
import argparse
import os
import random
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from e2e_support import Host, Log, Sound, hexed, make_clip, remove_block, seconds_of_day  # noqa: E402

SELECT, PREV_KEY, STOP_KEY = 20, 12, 89
WAKE_THREAD = "cv-command-wake"


class LogTail:
    """New lines of a log with their time stamps (seconds of the day), read as they come."""

    def __init__(self, path):
        self.path, self.offset, self.pending = path, 0, b""

    def new(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return []
        self.offset += len(data)
        data = self.pending + data
        lines = data.split(b"\n")
        self.pending = lines.pop()
        out = []
        for raw in lines:
            m = Log.STAMP.match(raw)
            if m:
                h, mi, s, ms = (int(g) for g in m.groups()[:4])
                out.append((h * 3600 + mi * 60 + s + ms / 1000.0, m.group(5).decode("latin-1")))
        return out


def await_line(tail, text, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        for stamp, line in tail.new():
            if line == text:
                return stamp
        time.sleep(0.001)
    return None


def has_wake_thread(pid):
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                if f.read().strip() == WAKE_THREAD:
                    return True
    except FileNotFoundError:
        pass
    return False


def run_keys(args, work, mode):
    folder = os.path.join(work, "keys_" + mode)
    data = os.path.join(folder, "data")
    os.makedirs(data)
    block = "/cv_bench_keys_%s_%d" % (mode, os.getpid())
    # The JVM hands its environment to the viewer it starts.
    os.environ["CINEVO_COMMAND_WAKE"] = "1" if mode == "wake" else "0"
    host = Host(args, folder, block)
    try:
        host.ask("activate", hexed(args.clip), hexed("CinevoViewer key latency"), 0)
        pid = int(host.ask("launch", hexed(args.viewer), hexed(data)))
        tail = LogTail(os.path.join(data, "CinevoViewer.txt"))
        if await_line(tail, "bPlayerActive = TRUE", 30) is None:
            raise SystemExit("the viewer did not start playing; see " + folder)
        if has_wake_thread(pid) != (mode == "wake"):
            raise SystemExit("the %s viewer %s a waiting thread" % (mode, "lacks" if mode == "wake" else "has"))
        latencies = []
        for i in range(args.keys):
            time.sleep(random.uniform(0, 0.25))  # any phase of the 250 ms poll
            sent = int(host.ask("sendat", SELECT, i)) / 1e6
            seen, ended = None, False
            deadline = time.monotonic() + 2
            while seen is None and time.monotonic() < deadline:
                for stamp, line in tail.new():
                    if line == "SELECT":
                        seen = stamp
                    ended = ended or line.startswith("PlayState(8)")
                if seen is None:
                    time.sleep(0.001)
            if seen is None:
                print("  key %d: no SELECT line within 2 s" % i)
                continue
            # Whole milliseconds in the log: a latency under one may come out a little below zero.
            latencies.append(max(0.0, ((seen - seconds_of_day(sent) + 43200) % 86400 - 43200) * 1000))
            if ended:  # the clip is over: the host opens it again, as NEXT/PREV would
                host.ask("send", PREV_KEY, 0)
                await_line(tail, "PREV_KEY", 2)
        host.ask("send", STOP_KEY, 0)
        host.ask("waitviewer", 10)
    finally:
        host.quit()
        remove_block("/dev/shm" + block)
        os.environ.pop("CINEVO_COMMAND_WAKE", None)
    return sorted(latencies)


def figures(latencies):
    n = len(latencies)
    return {"n": n, "p50": statistics.median(latencies), "p90": latencies[max(0, int(round(0.9 * n)) - 1)],
            "p99": latencies[max(0, int(round(0.99 * n)) - 1)], "max": latencies[-1],
            "mean": statistics.mean(latencies)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--modes", nargs="*", default=["wake", "poll"])
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    args.viewer = os.path.join(build, "viewer", "CinevoViewer")
    args.libdir = os.path.join(build, "bridge")
    args.classpath = os.path.join(build, "java", "cinevo-host.jar") + ":" + \
        os.path.join(build, "tests", "e2e", "cinevo-e2e-host.jar")
    args.java = os.path.join(os.environ.get("JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64"), "bin", "java")
    args.clip = os.path.join(build, "bench", "keys_clip720.mp4")
    if not re.match(r"^:\d+", os.environ.get("DISPLAY", "")):
        raise SystemExit("run inside an X session (tests/xsession/run_in_xsession.sh)")
    make_clip(args.clip, "1280x720")
    work = os.path.join(os.environ.get("XSESSION_DIR", "/tmp"), "bench")
    os.makedirs(work, exist_ok=True)
    sound = Sound(work)
    results = {}
    try:
        for mode in args.modes:
            results[mode] = figures(run_keys(args, work, mode))
    finally:
        sound.close()
    goals = {"wake": "p50 goal <= 5 ms, p99 goal <= 20 ms", "poll": "p99 goal <= 260 ms"}
    for mode, r in results.items():
        met = (r["p50"] <= 5 and r["p99"] <= 20) if mode == "wake" else r["p99"] <= 260
        print("remote-key latency, %-4s (%d keys): p50 %.0f ms, p90 %.0f ms, p99 %.0f ms, max %.0f ms, mean %.1f ms"
              " (%s: %s)" % (mode, r["n"], r["p50"], r["p90"], r["p99"], r["max"], r["mean"], goals[mode],
                             "met" if met else "MISSED"))
    if "wake" in results and "poll" in results:
        w, p = results["wake"], results["poll"]
        print("  wake-up against the poll alone: mean %.3f, p99 %.3f" % (w["mean"] / p["mean"], w["p99"] / p["p99"]),
              flush=True)


if __name__ == "__main__":
    main()
