#!/usr/bin/env python3
"""The real libCinevoViewerJNI.so in a real JVM, watched from outside.

A JVM runs NativeProbe, which calls the native methods on request; this peer
maps the command block by its name and checks the bytes at their offsets.

  jni_block_test.py block   --java J --classpath CP --libdir D
  jni_block_test.py refused --java J --classpath CP --libdir D
  jni_block_test.py unload  --java J --classpath CP --libdir D --host-jar JAR
  jni_block_test.py exports --library path/to/libCinevoViewerJNI.so
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import EXPORTS, LOG_NAME, Probe, add_jvm_arguments  # noqa: E402
from peer import (BLOCK_SIZE, OFF_ACK, OFF_ARG, OFF_CODE, OFF_HOST_BEAT, OFF_SERIAL,  # noqa: E402
                  OFF_START_POS, OFF_STATUS, OFF_TITLE, OFF_URL, OFF_VIEWER_BEAT, TITLE_WIDTH,
                  URL_WIDTH, Block, Log, check, finish, make_object, shm_path, wait_until)

KEEP_ALIVE = "cv-keep-alive"  # the name of the library's keep-alive thread


def map_block(name):
    block = Block(name, writable=True, seconds=5)
    check(block.stat.st_mode & 0o777 == 0o600, "block mode %o" % (block.stat.st_mode & 0o777))
    check(block.stat.st_size == BLOCK_SIZE, "block size %d" % block.stat.st_size)
    return block


def log_texts(folder):
    return Log(os.path.join(folder, LOG_NAME)).texts(strict=True)


def scenario_block(args):
    name = "/cv_jvm_block_%d" % os.getpid()
    # A block left with stale contents: the library starts it afresh.
    make_object(shm_path(name), 0o600, BLOCK_SIZE, 0xEE)
    try:
        with tempfile.TemporaryDirectory() as folder:
            # The library is loaded after this moment: no more beats than whole
            # seconds since then, however busy the machine.
            before_load = time.monotonic()
            probe = Probe(args, name, folder)
            b = map_block(name)
            start_beat = b.u32(OFF_HOST_BEAT)
            rest = b.field(0, OFF_HOST_BEAT) + b.field(OFF_VIEWER_BEAT, BLOCK_SIZE - OFF_VIEWER_BEAT)
            check(rest == bytes(len(rest)), "block zero-filled at load")
            since = time.monotonic() - before_load
            check(start_beat <= int(since), "host heartbeat %d when mapped %.2f s after the JVM started"
                  % (start_beat, since))
            check(KEEP_ALIVE in probe.threads(), "the keep-alive thread runs: %r" % probe.threads())

            texts = log_texts(folder)
            check(texts[:1] == ["DLL_PROCESS_ATTACH"], "first log line: %r" % texts[:1])
            check(len(texts) == 1, "no other log line at load: %r" % texts)

            # Longest texts that fit are stored whole, terminator in the last byte.
            url, title = "u" * 254, "t" * 128
            check(probe.call("activatePlayer", url, title, 1234) == 1, "activatePlayer returns 1")
            check(b.field(OFF_URL, URL_WIDTH) == url.encode() + b"\0", "254-byte URL whole")
            check(b.field(OFF_TITLE, TITLE_WIDTH) == title.encode() + b"\0", "128-byte title whole")
            check(b.i32(OFF_START_POS) == 1234, "nStartPos 1234")

            # Longer ones are cut at a whole character, neighbours intact.
            cuts = [
                ("a" * 300, "b" * 500, "a" * 254, "b" * 128),
                ("x" * 253 + "\u00e9", "y" * 127 + "\u20ac", "x" * 253, "y" * 127),
                ("\u20ac" * 100, "\u00e9" * 80, "\u20ac" * 84, "\u00e9" * 64),
            ]
            for long_url, long_title, kept_url, kept_title in cuts:
                check(probe.call("activatePlayer", long_url, long_title, -5) == 1, "activatePlayer returns 1")
                got_url = b.text(OFF_URL, URL_WIDTH)
                got_title = b.text(OFF_TITLE, TITLE_WIDTH)
                check(got_url == kept_url.encode(), "URL cut to %d bytes" % len(kept_url.encode()))
                check(got_title == kept_title.encode(), "title cut to %d bytes" % len(kept_title.encode()))
                check(b.i32(OFF_START_POS) == -5, "nStartPos after long texts")

            # Null strings are empty texts.
            check(probe.call("activatePlayer", None, None, 7) == 1, "activatePlayer(null, null) returns 1")
            check(b.view[OFF_URL] == 0 and b.view[OFF_TITLE] == 0, "null texts stored empty")
            check(b.i32(OFF_START_POS) == 7, "nStartPos 7")

            # Two commands: the serial moves by two, the second command stays.
            serial = b.u32(OFF_SERIAL)
            probe.call("sendCommand", 5, 6)
            probe.call("sendCommand", 9, -10)
            check(b.u32(OFF_SERIAL) == serial + 2, "serial moved by two")
            check((b.i32(OFF_CODE), b.i32(OFF_ARG)) == (9, -10), "second command left")
            check(b.u32(OFF_ACK) == 0, "nCmdAck untouched")

            # Status bits: (mask, on, bits after).
            for mask, on, bits in [(3, 1, 3), (0, 1, 3), (0, 0, 3), (4, 0, 3), (1, 0, 2),
                                   (3, 0, 0), (3, 0, 0), (-1, 1, 0xFFFFFFFF), (-1, 0, 0)]:
                probe.call("setStatusBit", mask, on)
                check(b.u32(OFF_STATUS) == bits,
                      "setStatusBit(%d, %d) -> %#x, want %#x" % (mask, on, b.u32(OFF_STATUS), bits))

            check(probe.call("getStatus") == 0, "getStatus returns 0")
            probe.call("Startup", "/tmp/" + "d" * 400)
            probe.call("Startup", None)
            probe.call("Shutdown")
            probe.call("sendCommand", 2, 0)  # calls after Shutdown behave as before
            check(b.u32(OFF_SERIAL) == serial + 3, "sendCommand after Shutdown")
            check(probe.call("getStatus") == 0, "getStatus after Shutdown")

            # The heartbeat: one beat a second, the first one second after load.
            # Never ahead of the clock; behind it only as far as a busy machine
            # holds the thread up (3 beats within 30 s).
            beats = wait_until(lambda: b.u32(OFF_HOST_BEAT) >= 3 and b.u32(OFF_HOST_BEAT), 30, step=0.05)
            elapsed = time.monotonic() - before_load
            check(beats >= 3, "3 host beats within 30 s of the JVM's start (%d)" % beats)
            check(beats <= int(elapsed), "%d host beats %.2f s after the JVM started: ahead of the clock"
                  % (beats, elapsed))
            check(b.u32(OFF_VIEWER_BEAT) == 0, "viewer heartbeat untouched")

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
        make_object(shm_path(name), mode, size, 0xAB)
        try:
            with tempfile.TemporaryDirectory() as folder:
                probe = Probe(args, name, folder)
                check(probe.call("activatePlayer", "http://h/x.mp4", "X", 5) == 1, "activatePlayer returns 1")
                probe.call("sendCommand", 5, 6)
                probe.call("setStatusBit", 3, 1)
                probe.call("setStatusBit", 1, 0)
                probe.call("Startup", "/tmp")
                probe.call("Shutdown")
                check(probe.call("getStatus") == 0, "getStatus returns 0")
                # The thread starts (and is named) within the load, so it would be there now.
                check(KEEP_ALIVE not in probe.threads(), "no keep-alive thread: %r" % probe.threads())
                probe.quit()
                texts = log_texts(folder)
                check(texts[:1] == ["DLL_PROCESS_ATTACH"], "first log line: %r" % texts[:1])
                check(len(texts) == 2 and reason in texts[-1],
                      "one refusal line naming %r: %r" % (reason, texts))
            with open(shm_path(name), "rb") as f:
                check(f.read() == bytes([0xAB]) * size, "refused block left as it was")
        finally:
            os.unlink(shm_path(name))


def beats_moving(b):
    """True once the host heartbeat has moved (within 30 s)."""
    first = b.u32(OFF_HOST_BEAT)
    return bool(wait_until(lambda: b.u32(OFF_HOST_BEAT) != first, 30, step=0.05))


def scenario_unload(args):
    """JNI_OnUnload stops the thread before the library's code goes away."""
    name = "/cv_jvm_unload_%d" % os.getpid()
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = Probe(args, name, folder, own_loader=args.host_jar)
            probe.load()
            probe.call("activatePlayer", "http://h/a.mp4", "A", 1)
            b = map_block(name)
            check(beats_moving(b), "heartbeat moves while loaded")
            check(KEEP_ALIVE in probe.threads(), "the keep-alive thread runs: %r" % probe.threads())
            probe.unload()
            # The JVM unloads the library a little after the loader is collected;
            # the thread is gone once JNI_OnUnload has joined it.
            check(wait_until(lambda: KEEP_ALIVE not in probe.threads(), 30, step=0.05),
                  "the keep-alive thread ends at unload: %r" % probe.threads())
            check(probe.proc.poll() is None, "JVM alive after unload")
            probe.load()  # loaded afresh: a new thread beats again
            probe.call("activatePlayer", "http://h/a.mp4", "A", 1)
            check(b.field(OFF_URL, 14) == b"http://h/a.mp4", "block in use after reload")
            check(beats_moving(b), "heartbeat moves after reload")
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
    add_jvm_arguments(parser, required=False)
    parser.add_argument("--library")
    parser.add_argument("--host-jar")
    args = parser.parse_args()
    {"block": scenario_block, "refused": scenario_refused, "unload": scenario_unload,
     "exports": scenario_exports}[args.scenario](args)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
