#!/usr/bin/env python3
"""The download-queue methods of the real libCinevoViewerJNI.so in a real JVM.

A JVM runs QueueProbe; the files come from tests/http/http_test_server.py on
127.0.0.1. Checks the answers, the downloaded bytes and the log lines, and
that the JVM ends promptly while a fetch is stalled.

  jni_queue_test.py --java J --classpath CP --libdir D --server S
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

LOG_LINE = re.compile(rb"^\[\d\d:\d\d:\d\d\.\d\d\d\] (.*)$")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def hexed(text):
    return "-" if text is None else text.encode("utf-8").hex()


def pattern(length):
    return bytes((7 * (i % 65536) + i // 65536) % 256 for i in range(length))


def wait_until(condition, seconds=10.0):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class Server:
    def __init__(self, script, folder):
        self.proc = subprocess.Popen([sys.executable, "-u", script, "--log", os.path.join(folder, "requests.txt")],
                                     stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


class Probe:
    def __init__(self, args, block_name, folder):
        env = dict(os.environ, CINEVO_BLOCK_NAME=block_name, DISPLAY="")
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        self.proc = subprocess.Popen(
            [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx64m",
             "-Djava.library.path=" + args.libdir, "-cp", args.classpath, "QueueProbe"],
            cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            self.proc.kill()
            raise SystemExit("JVM did not start: %r %s" % (first, self.proc.stderr.read()))

    def ask(self, *words):
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        check(answer.startswith("ok"), "%s answered %r" % (words[0], answer))
        parts = answer.split()
        return int(parts[1]) if len(parts) > 1 else None

    def add(self, url, id_text, dest):
        return self.ask("add", hexed(url), hexed(id_text), hexed(dest))

    def idle(self):
        return wait_until(lambda: self.ask("active") == 20 and self.ask("id", 0) == 0)

    def quit(self):
        started = time.monotonic()
        self.ask("quit")
        self.proc.stdin.close()
        err = self.proc.stderr.read()
        code = self.proc.wait(timeout=30)
        check(code == 0, "JVM exit code %d, stderr %r" % (code, err))
        check("SIGSEGV" not in err and "Exception" not in err, "JVM stderr: %r" % err)
        return time.monotonic() - started


def log_texts(folder):
    with open(os.path.join(folder, "CinevoViewerJNI.txt"), "rb") as f:
        lines = f.read().splitlines()
    return [m.group(1).decode("utf-8", "replace") if m else "?" for m in map(LOG_LINE.match, lines)]


def in_order(texts, expected):
    at = 0
    for text in texts:
        if at < len(expected) and text == expected[at]:
            at += 1
    return at == len(expected)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--java", "--classpath", "--libdir", "--server"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    name = "/cv_jvm_queue_%d" % os.getpid()
    with tempfile.TemporaryDirectory() as folder:
        server = Server(args.server, folder)
        try:
            probe = Probe(args, name, folder)
            # Idle, and indices outside the table.
            check(probe.ask("active") == 20, "active index when idle")
            check(probe.ask("loaded", 0) == 0, "progress of a free slot")
            for index in (-1, 20, 2147483647, -2147483648):
                check(probe.ask("id", index) == 0, "id of slot %d" % index)
                check(probe.ask("loaded", index) == 0, "progress of slot %d" % index)
                probe.ask("cancel", index)

            # One file, its duplicate, an id that is no number, nulls.
            url = server.url("/file/200000")
            dest = os.path.join(folder, "fetched \u00fc.bin")
            check(probe.add(url, "42", dest) == 1, "first add")
            check(probe.add(url, "42", dest) == 0, "duplicate id")
            check(probe.add(url, "abc", dest) == 0, "id that is not a number")
            check(probe.add(None, None, None) == 0, "null texts")
            check(probe.idle(), "queue idle after the fetch")
            check(probe.ask("loaded", 0) == 100, "progress of the finished slot")
            with open(dest, "rb") as f:
                check(f.read() == pattern(200000), "downloaded bytes")

            # A cancelled transfer leaves no destination.
            dripped = os.path.join(folder, "dripped")
            check(probe.add(server.url("/drip/300000"), "7", dripped) == 1, "add the slow file")
            check(wait_until(lambda: probe.ask("loaded", 0) >= 1), "slow file under way")
            probe.ask("cancel", probe.ask("active"))
            check(probe.idle(), "queue idle after the cancel")
            check(not os.path.exists(dripped), "no destination after a cancel")

            # A URL longer than its 512-byte buffer is cut at 511 bytes.
            long_url = server.url("/file/10?") + "q" * 600
            check(probe.add(long_url, "8", os.path.join(folder, "long")) == 1, "add the long URL")
            check(probe.idle(), "queue idle after the long URL")

            # The JVM ends promptly while a fetch is stalled.
            check(probe.add(server.url("/stall/100000"), "9", os.path.join(folder, "stalled")) == 1, "add stall")
            check(wait_until(lambda: probe.ask("loaded", 0) == 1), "stalled file under way")
            took = probe.quit()
            check(took < 5, "JVM took %.1f s to end during a stalled fetch" % took)

            texts = log_texts(folder)
            check(in_order(texts, [
                "GetBytesLoaded 0  0",
                "AddDownloadItem - %s - 42 - %s" % (url, dest),
                "Adding entry 0) 42 - %s - %s" % (dest, url),
                "Not added, already in queue...",
                "AddDownloadItem - %s - abc - %s" % (url, dest),
                "Not added, already in queue...",
                "AddDownloadItem -  -  - ",
                "Not added, already in queue...",
                "Download succedded for 0) 42 - %s" % dest,
                "GetBytesLoaded 200000  200000  100",
                "Recieved command to cancel file download...",
                "Download Failed for 0) 7 - %s" % dripped,
                "AddDownloadItem - %s - 8 - %s" % (long_url[:511], os.path.join(folder, "long")),
                "Download succedded for 0) 8 - %s" % os.path.join(folder, "long"),
                "Adding entry 0) 9 - %s - %s" % (os.path.join(folder, "stalled"), server.url("/stall/100000")),
            ]), "log lines:\n  " + "\n  ".join(texts))
            # The worker's own lines interleave with the host's adds: only their
            # order among themselves is fixed.
            check(in_order(texts, [
                "DLT Starting 0) 42 - %s" % dest,
                "File size to read: 200000 bytes",
                "Download succedded for 0) 42 - %s" % dest,
            ]), "the worker's lines of the first fetch")
            check(not os.path.exists(os.path.join(folder, "stalled")), "no destination after the stop")
        finally:
            server.stop()
            if os.path.exists("/dev/shm" + name):
                os.unlink("/dev/shm" + name)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
