#!/usr/bin/env python3
"""The real libCinevoViewerJNI.so in a real JVM, watched from outside.

A JVM runs BlockProbe, which calls the native methods on request; this peer
maps the command block by its name and checks the bytes at their offsets.

  jni_block_test.py block   --java J --classpath CP --libdir D
  jni_block_test.py refused --java J --classpath CP --libdir D
  jni_block_test.py unload  --java J --classpath CP --libdir D --host-jar JAR
  jni_block_test.py exports --library path/to/libCinevoViewerJNI.so
"""
import argparse
import mmap
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

BLOCK_SIZE = 432
OFF_SERIAL, OFF_ACK, OFF_CODE, OFF_ARG = 0, 4, 16, 20
OFF_STATUS, OFF_HOST_BEAT, OFF_VIEWER_BEAT = 32, 36, 40
OFF_URL, URL_WIDTH = 44, 255
OFF_TITLE, TITLE_WIDTH = 299, 129
OFF_START_POS = 428

EXPORTS = {"JNI_OnLoad", "JNI_OnUnload"} | {
    "Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_" + m for m in (
        "Startup", "Shutdown", "sendCommand", "activatePlayer", "setStatusBit", "getStatus",
        "getStartPos", "getStartPosTitle", "SetStartPos", "SavePlayerStartPos",
        "QueueForDownload", "getQueueId", "getQueueBytesLoaded", "getActiveQueueIndex",
        "cancelQueueItem")}

LOG_LINE = re.compile(r"^\[\d\d:\d\d:\d\d\.\d\d\d\] (.*)$")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def hexed(text):
    return "-" if text is None else text.encode("utf-8").hex()


def u32(buf, off):
    return struct.unpack_from("<I", buf, off)[0]


def i32(buf, off):
    return struct.unpack_from("<i", buf, off)[0]


def field(buf, off, width):
    return bytes(buf[off:off + width])


class Probe:
    """One JVM running BlockProbe against its own block name and folder."""

    def __init__(self, args, block_name, folder, main="BlockProbe", main_args=()):
        env = dict(os.environ, CINEVO_BLOCK_NAME=block_name, DISPLAY="")
        self.proc = subprocess.Popen(
            [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx64m",
             "-Djava.library.path=" + args.libdir, "-cp", args.classpath, main, *main_args],
            cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        if main != "BlockProbe":
            return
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

    def activate(self, url, title, pos):
        return self.ask("activate", hexed(url), hexed(title), pos)

    def quit(self):
        self.ask("quit")
        self.proc.stdin.close()
        err = self.proc.stderr.read()
        code = self.proc.wait(timeout=30)
        check(code == 0, "JVM exit code %d, stderr %r" % (code, err))
        check("terminate" not in err and "SIGSEGV" not in err, "JVM stderr: %r" % err)


def shm_path(name):
    return "/dev/shm" + name


def precreate(name, mode, size, fill):
    fd = os.open(shm_path(name), os.O_CREAT | os.O_EXCL | os.O_RDWR, mode)
    os.fchmod(fd, mode)  # not cut by the umask
    os.write(fd, bytes([fill]) * size)
    os.close(fd)


def map_block(name):
    fd = os.open(shm_path(name), os.O_RDWR)
    st = os.fstat(fd)
    check(st.st_mode & 0o777 == 0o600, "block mode %o" % (st.st_mode & 0o777))
    check(st.st_size == BLOCK_SIZE, "block size %d" % st.st_size)
    view = mmap.mmap(fd, BLOCK_SIZE)
    os.close(fd)
    return view


def log_texts(folder):
    with open(os.path.join(folder, "CinevoViewerJNI.txt"), "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    texts = []
    for line in lines:
        m = LOG_LINE.match(line)
        check(m is not None, "log line shape: %r" % line)
        texts.append(m.group(1) if m else line)
    return texts


def scenario_block(args):
    name = "/cv_jvm_block_%d" % os.getpid()
    # A block left with stale contents: the library starts it afresh.
    precreate(name, 0o600, BLOCK_SIZE, 0xEE)
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = Probe(args, name, folder)
            loaded_at = time.monotonic()
            b = map_block(name)
            start_beat = u32(b, OFF_HOST_BEAT)
            rest = field(b, 0, OFF_HOST_BEAT) + field(b, OFF_VIEWER_BEAT, BLOCK_SIZE - OFF_VIEWER_BEAT)
            check(rest == bytes(len(rest)), "block zero-filled at load")
            check(start_beat <= 1, "host heartbeat at load %d" % start_beat)

            texts = log_texts(folder)
            check(texts[:1] == ["DLL_PROCESS_ATTACH"], "first log line: %r" % texts[:1])
            check(len(texts) == 1, "no other log line at load: %r" % texts)

            # Longest texts that fit are stored whole, terminator in the last byte.
            url, title = "u" * 254, "t" * 128
            check(probe.activate(url, title, 1234) == 1, "activatePlayer returns 1")
            check(field(b, OFF_URL, URL_WIDTH) == url.encode() + b"\0", "254-byte URL whole")
            check(field(b, OFF_TITLE, TITLE_WIDTH) == title.encode() + b"\0", "128-byte title whole")
            check(i32(b, OFF_START_POS) == 1234, "nStartPos 1234")

            # Longer ones are cut at a whole character, neighbours intact.
            cuts = [
                ("a" * 300, "b" * 500, "a" * 254, "b" * 128),
                ("x" * 253 + "\u00e9", "y" * 127 + "\u20ac", "x" * 253, "y" * 127),
                ("\u20ac" * 100, "\u00e9" * 80, "\u20ac" * 84, "\u00e9" * 64),
            ]
            for long_url, long_title, kept_url, kept_title in cuts:
                check(probe.activate(long_url, long_title, -5) == 1, "activatePlayer returns 1")
                got_url = field(b, OFF_URL, URL_WIDTH).split(b"\0")[0]
                got_title = field(b, OFF_TITLE, TITLE_WIDTH).split(b"\0")[0]
                check(got_url == kept_url.encode(), "URL cut to %d bytes" % len(kept_url.encode()))
                check(got_title == kept_title.encode(), "title cut to %d bytes" % len(kept_title.encode()))
                check(i32(b, OFF_START_POS) == -5, "nStartPos after long texts")

            # Null strings are empty texts.
            check(probe.activate(None, None, 7) == 1, "activatePlayer(null, null) returns 1")
            check(b[OFF_URL] == 0 and b[OFF_TITLE] == 0, "null texts stored empty")
            check(i32(b, OFF_START_POS) == 7, "nStartPos 7")

            # Two commands: the serial moves by two, the second command stays.
            serial = u32(b, OFF_SERIAL)
            probe.ask("send", 5, 6)
            probe.ask("send", 9, -10)
            check(u32(b, OFF_SERIAL) == serial + 2, "serial moved by two")
            check((i32(b, OFF_CODE), i32(b, OFF_ARG)) == (9, -10), "second command left")
            check(u32(b, OFF_ACK) == 0, "nCmdAck untouched")

            # Status bits: (mask, on, bits after).
            for mask, on, bits in [(3, 1, 3), (0, 1, 3), (0, 0, 3), (4, 0, 3), (1, 0, 2),
                                   (3, 0, 0), (3, 0, 0), (-1, 1, 0xFFFFFFFF), (-1, 0, 0)]:
                probe.ask("status", mask, on)
                check(u32(b, OFF_STATUS) == bits,
                      "setStatusBit(%d, %d) -> %#x, want %#x" % (mask, on, u32(b, OFF_STATUS), bits))

            check(probe.ask("getstatus") == 0, "getStatus returns 0")
            probe.ask("startup", hexed("/tmp/" + "d" * 400))
            probe.ask("startup", hexed(None))
            probe.ask("shutdown")
            probe.ask("send", 2, 0)  # calls after Shutdown behave as before
            check(u32(b, OFF_SERIAL) == serial + 3, "sendCommand after Shutdown")
            check(probe.ask("getstatus") == 0, "getStatus after Shutdown")

            # The heartbeat: one beat a second, the first one second after load.
            time.sleep(max(0.0, 3.5 - (time.monotonic() - loaded_at)))
            beats = u32(b, OFF_HOST_BEAT) - start_beat
            elapsed = time.monotonic() - loaded_at
            check(abs(beats - int(elapsed)) <= 1,
                  "%d host beats in %.2f s" % (beats, elapsed))
            check(u32(b, OFF_VIEWER_BEAT) == 0, "viewer heartbeat untouched")

            probe.quit()
            check(log_texts(folder) == ["DLL_PROCESS_ATTACH"], "one log line in all")
    finally:
        os.unlink(shm_path(name))


def scenario_refused(args):
    # (why, mode, size, what the log line names)
    for why, mode, size, reason in [("open to others", 0o644, BLOCK_SIZE, "mode 0644"),
                                    ("wrong size", 0o600, 100, "size 100")]:
        print("block pre-created:", why, flush=True)
        name = "/cv_jvm_refused_%d" % os.getpid()
        precreate(name, mode, size, 0xAB)
        try:
            with tempfile.TemporaryDirectory() as folder:
                probe = Probe(args, name, folder)
                check(probe.activate("http://h/x.mp4", "X", 5) == 1, "activatePlayer returns 1")
                probe.ask("send", 5, 6)
                probe.ask("status", 3, 1)
                probe.ask("status", 1, 0)
                probe.ask("startup", hexed("/tmp"))
                probe.ask("shutdown")
                check(probe.ask("getstatus") == 0, "getStatus returns 0")
                time.sleep(1.3)  # a heartbeat would have come by now
                probe.quit()
                texts = log_texts(folder)
                check(texts[:1] == ["DLL_PROCESS_ATTACH"], "first log line: %r" % texts[:1])
                check(len(texts) == 2 and reason in texts[-1],
                      "one refusal line naming %r: %r" % (reason, texts))
            with open(shm_path(name), "rb") as f:
                check(f.read() == bytes([0xAB]) * size, "refused block left as it was")
        finally:
            os.unlink(shm_path(name))


def beats_moving(b, seconds):
    first = u32(b, OFF_HOST_BEAT)
    time.sleep(seconds)
    return u32(b, OFF_HOST_BEAT) != first


def scenario_unload(args):
    """JNI_OnUnload stops the thread before the library's code goes away."""
    name = "/cv_jvm_unload_%d" % os.getpid()
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = Probe(args, name, folder, "UnloadProbe", [args.host_jar])
            probe.ask("load")
            b = map_block(name)
            check(beats_moving(b, 1.3), "heartbeat moves while loaded")
            probe.ask("unload")
            time.sleep(0.5)  # the JVM unloads the library shortly after the loader is collected
            check(not beats_moving(b, 1.5), "heartbeat stops after unload")
            check(probe.proc.poll() is None, "JVM alive after unload")
            probe.ask("load")  # loaded afresh: a new thread beats again
            check(b[OFF_URL:OFF_URL + 14] == b"http://h/a.mp4", "block in use after reload")
            check(beats_moving(b, 1.3), "heartbeat moves after reload")
            probe.quit()
            texts = log_texts(folder)
            check(texts and texts[-1] == "DLL_PROCESS_ATTACH", "log after reload: %r" % texts)
    finally:
        os.unlink(shm_path(name))


def scenario_exports(args):
    out = subprocess.run(["nm", "-D", "--defined-only", args.library],
                         check=True, capture_output=True, text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    check(names == EXPORTS, "exports: extra %s, missing %s"
          % (sorted(names - EXPORTS), sorted(EXPORTS - names)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["block", "refused", "unload", "exports"])
    parser.add_argument("--java")
    parser.add_argument("--classpath")
    parser.add_argument("--libdir")
    parser.add_argument("--library")
    parser.add_argument("--host-jar")
    args = parser.parse_args()
    {"block": scenario_block, "refused": scenario_refused, "unload": scenario_unload,
     "exports": scenario_exports}[args.scenario](args)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
