#!/usr/bin/env python3
"""The start-position methods of the real libCinevoViewerJNI.so in a real JVM.

A JVM runs NativeProbe, which calls getStartPos, getStartPosTitle, SetStartPos
and SavePlayerStartPos on request; this script plays the viewer's part by
writing nStartPos into the mapped command block, and checks the answers, the
bytes of "CinevoWiz.bin" and the log lines.

  jni_store_test.py store       --java J --classpath CP --libdir D
  jni_store_test.py old_records --java J --classpath CP --libdir D
  jni_store_test.py unmapped    --java J --classpath CP --libdir D
"""
import argparse
import os
import struct
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import LOG_NAME, STORE_NAME, Probe, add_jvm_arguments  # noqa: E402
from peer import BLOCK_SIZE, Block, Log, check, finish, make_object, remove_block, shm_path  # noqa: E402

RECORD = 140
INT32_MAX = 2**31 - 1
STORE_LINES = ("GetStartPos", "SetStartPos", "SavePlayerStartPos")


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


def written_before(key, position, extra, title):
    """A record as versions before standard UTF-8 wrote it: the title in the JVM's modified UTF-8,
    cut at 119 bytes by stepping back over continuation bytes only, which could keep the first
    half of a pair without the second."""
    data = modified_utf8(title)
    if len(data) > 119:
        end = 119
        while end > 0 and data[end] & 0xC0 == 0x80:
            end -= 1
        data = data[:end]
    return struct.pack("<ii", key, position) + extra.ljust(8, b"\0")[:8] + data.ljust(124, b"\0")


def set_block_start_pos(name, position):
    """Writes nStartPos as the viewer does."""
    block = Block(name, writable=True, seconds=0)
    block.set_start_pos(position)
    block.view.close()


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
    """The store's own log lines, as the bytes they were written with."""
    texts = Log(os.path.join(folder, LOG_NAME)).texts(strict=True)
    return [t.encode("latin-1") for t in texts if t.startswith(STORE_LINES)]


def scenario_store(args):
    name = "/cv_jvm_store_%d" % os.getpid()
    try:
        with tempfile.TemporaryDirectory() as folder:
            store = os.path.join(folder, "store dir")
            os.mkdir(store)
            path = os.path.join(store, STORE_NAME)
            probe = Probe(args, name, folder)

            # Ids that read as 0 meet the zeroed cache: no file is looked for.
            check(probe.call("getStartPos", "0") == 0, "getStartPos(\"0\") is 0")
            check(probe.call("getStartPos", None) == 0, "getStartPos(null) is 0")
            check(probe.call("getStartPosTitle", "abc") is None, "getStartPosTitle(\"abc\") is null")

            probe.call("Startup", store + "/")  # a trailing separator still names the folder
            check(probe.call("getStartPos", "5") == -1, "getStartPos without a file is -1")
            check(probe.call("getStartPosTitle", "5") is None, "getStartPosTitle without a file is null")

            # The first save creates the file and stores the viewer's position.
            set_block_start_pos(name, 1234)
            probe.call("SavePlayerStartPos", "5", "Film \u00e9", "extra-long")
            check_file(path, [(5, 1234, b"extra-lo", "Film \u00e9".encode())])
            check(probe.call("getStartPos", "5") == 1234, "getStartPos after the save")
            check(probe.call("getStartPosTitle", "5") == "Film \u00e9", "getStartPosTitle after the save")

            # SetStartPos never stores its integer: 0 for a new key, the old
            # position for a known one.
            probe.call("SetStartPos", "6", "Six", 999, "x")
            probe.call("SetStartPos", "5", "Film again", 777, "y")

            # Texts are stored as standard UTF-8 and cut to the fields.
            emoji = "\U0001F600"
            set_block_start_pos(name, -7)
            probe.call("SavePlayerStartPos", " 42xyz", emoji + "t" * 300, "e" * 40)
            long_title = emoji.encode() + b"t" * 115
            check(probe.call("getStartPosTitle", "42") == emoji + "t" * 115, "the long title back")

            # Ids beyond 32 bits: cut to 15 bytes, then clamped.
            set_block_start_pos(name, 5)
            probe.call("SavePlayerStartPos", "123456789012345678", "Max", "")
            check(probe.call("getStartPos", "99999999999") == 5, "getStartPos of a clamped key")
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
        remove_block(shm_path(name))


def scenario_old_records(args):
    """A store file written by earlier versions: every position is still found, every title reads
    back as the characters the host gave, and a rewrite stays in place in standard UTF-8."""
    film = "Film \U0001F3AC \u6771\u4eac"
    # (key, position, the title the host gave then, getStartPosTitle now)
    cases = [
        (1, 1234, film, film),                        # as before
        (2, 55, "Caf\u00e9", "Caf\u00e9"),            # as before: the same bytes in both forms
        # Cut then between the halves of U+1F600: before, the lone half came back; now the
        # title ends before the character.
        (3, 600, "t" * 116 + "\U0001F600x", "t" * 116),
        # Before, U+0000 came back inside the title; now it ends the title, as for any text.
        (4, 7, "ab\u0000cd", "ab"),
    ]
    name = "/cv_jvm_store_old_%d" % os.getpid()
    try:
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, STORE_NAME)
            with open(path, "wb") as f:
                f.write(b"".join(written_before(key, pos, b"old", title) for key, pos, title, _ in cases))
            probe = Probe(args, name, folder)
            probe.call("Startup", folder)
            for key, position, _, now in cases:
                check(probe.call("getStartPos", str(key)) == position, "record %d keeps position %d" % (key, position))
                got = probe.call("getStartPosTitle", str(key))
                check(got == now, "record %d title %r, want %r" % (key, got, now))

            probe.call("SetStartPos", "1", film, 0, "new")
            check(probe.call("getStartPos", "1") == 1234, "the rewritten record keeps its position")
            check(probe.call("getStartPosTitle", "1") == film, "the rewritten title reads back equal")
            probe.quit()
            with open(path, "rb") as f:
                data = f.read()
            check(len(data) == RECORD * len(cases), "rewritten in place: %d bytes" % len(data))
            check(data[:12] == struct.pack("<ii", 1, 1234) + b"new\0" and
                  data[16:RECORD].split(b"\0")[0] == film.encode(),
                  "record 1 now holds the title in standard UTF-8: %r" % data[:RECORD])
            check(data[RECORD:] == b"".join(written_before(key, pos, b"old", title)
                                            for key, pos, title, _ in cases[1:]),
                  "the other records keep their bytes")
            with open(os.path.join(folder, LOG_NAME), "rb") as f:
                log = f.read()
            try:
                log.decode("utf-8")
            except UnicodeDecodeError as e:
                check(False, "the log is not standard UTF-8: %s" % e)
    finally:
        remove_block(shm_path(name))


def scenario_unmapped(args):
    # A block the library refuses (open to others): SavePlayerStartPos then
    # stores position 0.
    name = "/cv_jvm_store_unmapped_%d" % os.getpid()
    make_object(shm_path(name), 0o644, BLOCK_SIZE)
    try:
        with tempfile.TemporaryDirectory() as folder:
            probe = Probe(args, name, folder)
            probe.call("Startup", folder)
            probe.call("SavePlayerStartPos", "7", "Seven", "")
            check(probe.call("getStartPos", "7") == 0, "position 0 without a block")
            probe.quit()
            check_file(os.path.join(folder, STORE_NAME), [(7, 0, b"", b"Seven")])
            got = store_log(folder)
            check(got == [b"SavePlayerStartPos 7 Seven setting 0", b"GetStartPos 7 returning 0"],
                  "log lines: %r" % got)
    finally:
        os.unlink(shm_path(name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["store", "old_records", "unmapped"])
    add_jvm_arguments(parser)
    args = parser.parse_args()
    {"store": scenario_store, "old_records": scenario_old_records,
     "unmapped": scenario_unmapped}[args.scenario](args)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
