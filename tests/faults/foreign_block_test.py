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
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile

BLOCK_SIZE = 432
DOWNLOAD_SIZE = 300000
LOG_LINE = re.compile(r"^\[\d\d:\d\d:\d\d\.\d\d\d\] (.*)$")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def write_object(path, mode, size):
    fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_RDWR, mode)
    os.fchmod(fd, mode)  # not cut by the umask
    os.write(fd, b"\xab" * size)
    os.close(fd)


def another_user(path, scratch):
    write_object(path, 0o600, BLOCK_SIZE)
    os.chown(path, 65534, 65534)
    return path


def open_to_others(path, scratch):
    write_object(path, 0o666, BLOCK_SIZE)
    return path


def wrong_size(path, scratch):
    write_object(path, 0o600, 4096)
    return path


def symbolic_link(path, scratch):
    target = os.path.join(scratch, "elsewhere")
    write_object(target, 0o600, BLOCK_SIZE)
    os.symlink(target, path)
    return target


# (what, how the object is made, what the refusal line names)
CASES = [
    ("owned by another user", another_user, "owned by uid 65534"),
    ("open to others", open_to_others, "mode 0666"),
    ("wrong size", wrong_size, "size 4096"),
    ("symbolic link", symbolic_link, "shm_open"),
]

EXPECTED = {
    "getStatus": "0", "activatePlayer": "1", "activatePlayerNull": "1",
    "getStartPosMissing": "-1", "getStartPos1": "0", "getStartPosTitle1": "One",
    "getStartPos2": "0", "getStartPosTitleNone": "null",
    "QueueForDownload": "1", "getQueueId0": "0", "getActiveQueueIndex": "20",
    "getQueueBytesLoaded0": "100", "getQueueBytesLoadedOutside": "0", "getQueueIdOutside": "0",
    "done": "1",
}


def log_texts(folder):
    with open(os.path.join(folder, "CinevoViewerJNI.txt"), "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    return [m.group(1) if m else line for line, m in ((l, LOG_LINE.match(l)) for l in lines)]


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


def start_server(args):
    server = subprocess.Popen([sys.executable, "-u", args.server], stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    return server, port


def run_case(args, what, make, reason, port):
    print("block made beforehand:", what, flush=True)
    name = "/cv_faults_foreign_%d" % os.getpid()
    path = "/dev/shm" + name
    with tempfile.TemporaryDirectory() as folder:
        watched = make(path, folder)
        before = snapshot(watched)
        dest = os.path.join(folder, "download.bin")
        try:
            env = dict(os.environ, CINEVO_BLOCK_NAME=name, DISPLAY="")
            run = subprocess.run(
                [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx64m",
                 "-Djava.library.path=" + args.libdir, "-cp", args.classpath, "ForeignBlockProbe",
                 folder, "http://127.0.0.1:%d/file/%d" % (port, DOWNLOAD_SIZE), dest],
                cwd=folder, env=env, capture_output=True, text=True, timeout=60)
            check(run.returncode == 0, "%s: JVM exit %d, stderr %r" % (what, run.returncode, run.stderr))
            check(not glob.glob(os.path.join(folder, "hs_err_pid*")), "%s: JVM crash report" % what)
            got = dict(line.split("=", 1) for line in run.stdout.splitlines() if "=" in line)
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
            check(records(os.path.join(folder, "CinevoWiz.bin")) == [(1, 0, "One"), (2, 0, "Two")],
                  "%s: store records %r" % (what, records(os.path.join(folder, "CinevoWiz.bin"))))
            check(os.path.getsize(dest) == DOWNLOAD_SIZE, "%s: download size" % what)
        finally:
            os.unlink(path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--java", required=True)
    parser.add_argument("--classpath", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    if os.geteuid() != 0:
        print("needs root to make an object owned by another user; skipped")
        return 77
    server, port = start_server(args)
    try:
        for what, make, reason in CASES:
            run_case(args, what, make, reason, port)
    finally:
        server.terminate()
        server.wait()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
