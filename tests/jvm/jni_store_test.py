#!/usr/bin/env python3
"""The start-position methods of the real libCinevoViewerJNI.so in a real JVM.

A JVM runs StoreProbe, which calls getStartPos, getStartPosTitle, SetStartPos
and SavePlayerStartPos on request; this script plays the viewer's part by
writing nStartPos into the mapped command block, and checks the answers, the
bytes of "CinevoWiz.bin" and the log lines.

  jni_store_test.py store    --java J --classpath CP --libdir D
  jni_store_test.py unmapped --java J --classpath CP --libdir D
"""
import argparse
import mmap
import os
import re
import struct
import subprocess
import sys
import tempfile

BLOCK_SIZE = 432
OFF_START_POS = 428
RECORD = 140
INT32_MAX = 2**31 - 1

LOG_LINE = re.compile(rb"^\[\d\d:\d\d:\d\d\.\d\d\d\] (.*)$")
STORE_LINES = (b"GetStartPos", b"SetStartPos", b"SavePlayerStartPos")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)


def hexed(text):
    if text is None:
        return "-"
    return text.encode("utf-8").hex() or "="


def modified_utf8(text):
    """The bytes the JVM hands to native code for `text`."""
    out = b""
    for unit in struct.unpack("<%dH" % (len(text.encode("utf-16-le")) // 2),
                              text.encode("utf-16-le")):
        if unit == 0:
            out += b"\xc0\x80"
        elif unit < 0x80:
            out += bytes([unit])
        elif unit < 0x800:
            out += bytes([0xC0 | unit >> 6, 0x80 | unit & 0x3F])
        else:
            out += bytes([0xE0 | unit >> 12, 0x80 | (unit >> 6) & 0x3F, 0x80 | unit & 0x3F])
    return out


class Probe:
    """One JVM running StoreProbe with its own block name, in its own folder."""

    def __init__(self, args, block_name, folder):
        env = dict(os.environ, CINEVO_BLOCK_NAME=block_name, DISPLAY="")
        self.proc = subprocess.Popen(
            [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx64m",
             "-Djava.library.path=" + args.libdir, "-cp", args.classpath, "StoreProbe"],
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
        return parts[1] if len(parts) > 1 else None

    def startup(self, directory):
        self.ask("startup", hexed(directory))

    def get(self, title_id):
        return int(self.ask("get", hexed(title_id)))

    def title(self, title_id):
        answer = self.ask("title", hexed(title_id))
        return None if answer == "-" else bytes.fromhex(answer).decode("utf-8")

    def set(self, title_id, title, position, extra):
        self.ask("set", hexed(title_id), hexed(title), position, hexed(extra))

    def save(self, title_id, title, extra):
        self.ask("save", hexed(title_id), hexed(title), hexed(extra))

    def quit(self):
        self.ask("quit")
        self.proc.stdin.close()
        err = self.proc.stderr.read()
        code = self.proc.wait(timeout=30)
        check(code == 0, "JVM exit code %d, stderr %r" % (code, err))
        check("SIGSEGV" not in err and "Exception" not in err, "JVM stderr: %r" % err)


def shm_path(name):
    return "/dev/shm" + name


def set_block_start_pos(name, position):
    fd = os.open(shm_path(name), os.O_RDWR)
    view = mmap.mmap(fd, BLOCK_SIZE)
    os.close(fd)
    struct.pack_into("<i", view, OFF_START_POS, position)
    view.close()


def check_file(path, records):
    """`records`: (key, position, extra bytes, title bytes); the text fields are
    compared up to their terminators, the extra text's 8 bytes when it has none."""
    if not os.path.exists(path):
        check(False, "no store file %s" % path)
        return
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == RECORD * len(records), "file of %d bytes, want %d records" % (len(data), len(records)))
    for i, (key, position, extra, title) in enumerate(records):
        rec = data[i * RECORD:(i + 1) * RECORD]
        if len(rec) < RECORD:
            return
        got_key, got_pos = struct.unpack_from("<ii", rec, 0)
        check((got_key, got_pos) == (key, position),
              "record %d: key/position %r, want %r" % (i, (got_key, got_pos), (key, position)))
        want_extra = extra[:8] if len(extra) >= 8 else extra + b"\0"
        check(rec[8:8 + len(want_extra)] == want_extra, "record %d extra %r" % (i, rec[8:16]))
        check(rec[16:16 + len(title) + 1] == title + b"\0", "record %d title %r" % (i, rec[16:]))


def store_log(folder):
    with open(os.path.join(folder, "CinevoViewerJNI.txt"), "rb") as f:
        lines = f.read().splitlines()
    texts = []
    for line in lines:
        m = LOG_LINE.match(line)
        check(m is not None, "log line shape: %r" % line)
        if m and m.group(1).startswith(STORE_LINES):
            texts.append(m.group(1))
    return texts


def scenario_store(args):
    name = "/cv_jvm_store_%d" % os.getpid()
    try:
        with tempfile.TemporaryDirectory() as folder:
            store = os.path.join(folder, "store dir")
            os.mkdir(store)
            path = os.path.join(store, "CinevoWiz.bin")
            probe = Probe(args, name, folder)

            # Ids that read as 0 meet the zeroed cache: no file is looked for.
            check(probe.get("0") == 0, "getStartPos(\"0\") is 0")
            check(probe.get(None) == 0, "getStartPos(null) is 0")
            check(probe.title("abc") is None, "getStartPosTitle(\"abc\") is null")

            probe.startup(store + "/")  # a trailing separator still names the folder
            check(probe.get("5") == -1, "getStartPos without a file is -1")
            check(probe.title("5") is None, "getStartPosTitle without a file is null")

            # The first save creates the file and stores the viewer's position.
            set_block_start_pos(name, 1234)
            probe.save("5", "Film \u00e9", "extra-long")
            check_file(path, [(5, 1234, b"extra-lo", "Film \u00e9".encode())])
            check(probe.get("5") == 1234, "getStartPos after the save")
            check(probe.title("5") == "Film \u00e9", "getStartPosTitle after the save")

            # SetStartPos never stores its integer: 0 for a new key, the old
            # position for a known one.
            probe.set("6", "Six", 999, "x")
            probe.set("5", "Film again", 777, "y")

            # Texts pass through as the JVM's bytes and are cut to the fields.
            emoji = "\U0001F600"
            set_block_start_pos(name, -7)
            probe.save(" 42xyz", emoji + "t" * 300, "e" * 40)
            long_title = modified_utf8(emoji) + b"t" * 113
            check(probe.title("42") == emoji + "t" * 113, "title back through NewStringUTF")

            # Ids beyond 32 bits: cut to 15 bytes, then clamped.
            set_block_start_pos(name, 5)
            probe.save("123456789012345678", "Max", "")
            check(probe.get("99999999999") == 5, "getStartPos of a clamped key")
            probe.quit()

            check_file(path, [(5, 1234, b"y", b"Film again"), (6, 0, b"x", b"Six"),
                              (42, -7, b"eeeeeeee", long_title), (INT32_MAX, 5, b"", b"Max")])
            want = [
                b"GetStartPos 0 returning 0",
                b"GetStartPos  returning 0",
                b"GetStartPosTitle 0 ", b"GetStartPosTitle returning ",
                b"GetStartPos 5 returning -1",
                b"GetStartPosTitle returning ",
                "SavePlayerStartPos 5 Film \u00e9 setting 1234".encode(),
                b"GetStartPos 5 returning 1234",
                "GetStartPosTitle 5 Film \u00e9".encode(),
                "GetStartPosTitle returning Film \u00e9".encode(),
                b"SetStartPos Six setting 0",
                b"SetStartPos Film again setting 1234",
                b"SavePlayerStartPos  42xyz " + long_title + b" setting -7",
                b"GetStartPosTitle 42 " + long_title,
                b"GetStartPosTitle returning " + long_title,
                b"SavePlayerStartPos 123456789012345 Max setting 5",
                b"GetStartPos 99999999999 returning 5",
            ]
            got = store_log(folder)
            check(got == want, "log lines:\n  got  %r\n  want %r" % (got, want))
    finally:
        if os.path.exists(shm_path(name)):
            os.unlink(shm_path(name))


def scenario_unmapped(args):
    # A block the library refuses (open to others): SavePlayerStartPos then
    # stores position 0.
    name = "/cv_jvm_store_unmapped_%d" % os.getpid()
    fd = os.open(shm_path(name), os.O_CREAT | os.O_EXCL | os.O_RDWR, 0o644)
    os.fchmod(fd, 0o644)
    os.write(fd, b"\xab" * BLOCK_SIZE)
    os.close(fd)
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = Probe(args, name, folder)
            probe.startup(folder)
            probe.save("7", "Seven", "")
            check(probe.get("7") == 0, "position 0 without a block")
            probe.quit()
            check_file(os.path.join(folder, "CinevoWiz.bin"), [(7, 0, b"", b"Seven")])
            got = store_log(folder)
            check(got == [b"SavePlayerStartPos 7 Seven setting 0", b"GetStartPos 7 returning 0"],
                  "log lines: %r" % got)
    finally:
        os.unlink(shm_path(name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["store", "unmapped"])
    parser.add_argument("--java")
    parser.add_argument("--classpath")
    parser.add_argument("--libdir")
    args = parser.parse_args()
    {"store": scenario_store, "unmapped": scenario_unmapped}[args.scenario](args)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
