#!/usr/bin/env python3
"""A command block that is not the library's to use, from a real JVM.

Before the JVM loads libCinevoViewerJNI.so, the block's shared-memory object
is made by someone else: owned by another user, open to others, of the wrong
size, or a symbolic link. The library must refuse it with one log line, leave
it as it was, and run on without a block: every native method still answers,
the store and the download queue still work, nothing crashes the JVM.

  foreign_block_test.py --java J --classpath CP --libdir D --server http_test_server.py
"""
import argparse
import os
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import LOG_NAME, STORE_NAME, HttpServer, Probe, add_jvm_arguments  # noqa: E402
from peer import BLOCK_SIZE, Log, check, finish, make_object, wait_until  # noqa: E402

DOWNLOAD_SIZE = 300000


def another_user(path, scratch):
    make_object(path, 0o600, BLOCK_SIZE)
    os.chown(path, 65534, 65534)
    return path


def open_to_others(path, scratch):
    make_object(path, 0o666, BLOCK_SIZE)
    return path


def wrong_size(path, scratch):
    make_object(path, 0o600, 4096)
    return path


def symbolic_link(path, scratch):
    target = os.path.join(scratch, "elsewhere")
    make_object(target, 0o600, BLOCK_SIZE)
    os.symlink(target, path)
    return target


# (what, how the object is made, what the refusal line names)
CASES = [
    ("owned by another user", another_user, "owned by uid 65534"),
    ("open to others", open_to_others, "mode 0666"),
    ("wrong size", wrong_size, "size 4096"),
    ("symbolic link", symbolic_link, "shm_open"),
]

def call_every_native(probe, folder, url, dest):
    """Calls every native method once or more, as a host would; the results by name."""
    got = {}
    probe.call("Startup", folder)
    got["getStatus"] = probe.call("getStatus")
    probe.call("sendCommand", 5, 6)
    probe.call("sendCommand", -2**31, 2**31 - 1)
    got["activatePlayer"] = probe.call("activatePlayer", "http://h/x.mp4", "X", 5)
    got["activatePlayerNull"] = probe.call("activatePlayer", None, None, -1)
    probe.call("setStatusBit", 3, True)
    probe.call("setStatusBit", -1, False)

    got["getStartPosMissing"] = probe.call("getStartPos", "1")
    probe.call("SavePlayerStartPos", "1", "One", "e")
    got["getStartPos1"] = probe.call("getStartPos", "1")
    got["getStartPosTitle1"] = probe.call("getStartPosTitle", "1")
    probe.call("SetStartPos", "2", "Two", 99, "x")
    got["getStartPos2"] = probe.call("getStartPos", "2")
    got["getStartPosTitleNone"] = probe.call("getStartPosTitle", "3")

    got["QueueForDownload"] = probe.call("QueueForDownload", url, "7", dest)
    wait_until(lambda: probe.call("getQueueId", 0) == 0 and probe.call("getActiveQueueIndex") == 20, 20, step=0.01)
    got["getQueueId0"] = probe.call("getQueueId", 0)
    got["getActiveQueueIndex"] = probe.call("getActiveQueueIndex")
    got["getQueueBytesLoaded0"] = probe.call("getQueueBytesLoaded", 0)
    got["getQueueBytesLoadedOutside"] = probe.call("getQueueBytesLoaded", -1) + probe.call("getQueueBytesLoaded", 20)
    got["getQueueIdOutside"] = probe.call("getQueueId", -2**31) + probe.call("getQueueId", 99)
    probe.call("cancelQueueItem", -3)
    probe.call("cancelQueueItem", 20)
    probe.call("Shutdown")
    return got


EXPECTED = {
    "getStatus": 0, "activatePlayer": 1, "activatePlayerNull": 1,
    "getStartPosMissing": -1, "getStartPos1": 0, "getStartPosTitle1": "One",
    "getStartPos2": 0, "getStartPosTitleNone": None,
    "QueueForDownload": 1, "getQueueId0": 0, "getActiveQueueIndex": 20,
    "getQueueBytesLoaded0": 100, "getQueueBytesLoadedOutside": 0, "getQueueIdOutside": 0,
}


def log_texts(folder):
    return Log(os.path.join(folder, LOG_NAME)).texts()


def snapshot(path):
    st = os.lstat(path)
    with open(path, "rb") as f:
        return (st.st_uid, st.st_mode, f.read())


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    out = []
    for at in range(0, len(data) - len(data) % 140, 140):
        key, pos = struct.unpack_from("<ii", data, at)
        out.append((key, pos, data[at + 16:at + 140].split(b"\0")[0].decode()))
    return out


def run_case(args, what, make, reason, server):
    print("block made beforehand:", what, flush=True)
    name = "/cv_faults_foreign_%d" % os.getpid()
    path = "/dev/shm" + name
    with tempfile.TemporaryDirectory() as folder:
        watched = make(path, folder)
        before = snapshot(watched)
        dest = os.path.join(folder, "download.bin")
        try:
            probe = Probe(args, name, folder)
            got = call_every_native(probe, folder, server.url("/file/%d" % DOWNLOAD_SIZE), dest)
            probe.quit()
            for key, value in EXPECTED.items():
                check(got.get(key) == value, "%s: %s = %r, want %r" % (what, key, got.get(key), value))

            texts = log_texts(folder)
            check(texts[:1] == ["DLL_PROCESS_ATTACH"], "%s: first log line %r" % (what, texts[:1]))
            refusals = [t for t in texts if t.startswith("OpenCommandBlock refused")]
            check(len(refusals) == 1 and reason in refusals[0],
                  "%s: one refusal line naming %r: %r" % (what, reason, refusals))
            check(any(t.startswith("Download succedded for 0) 7 - ") for t in texts),
                  "%s: the download ran: %r" % (what, texts))
            check(snapshot(watched) == before, "%s: the object was changed" % what)
            check(records(os.path.join(folder, STORE_NAME)) == [(1, 0, "One"), (2, 0, "Two")],
                  "%s: store records %r" % (what, records(os.path.join(folder, STORE_NAME))))
            check(os.path.getsize(dest) == DOWNLOAD_SIZE, "%s: download size" % what)
        finally:
            os.unlink(path)


def main():
    parser = argparse.ArgumentParser()
    add_jvm_arguments(parser)
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root to make an object owned by another user; skipped")
        return 77
    server = HttpServer(args.server)
    try:
        for what, make, reason in CASES:
            run_case(args, what, make, reason, server)
    finally:
        server.stop()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
