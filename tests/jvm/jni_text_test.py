#!/usr/bin/env python3
"""Texts in any script, as a host hands them over, through the real
libCinevoViewerJNI.so in a real JVM.

Each Java string of the table goes
- as URL and title into the command block (activatePlayer), and from there
  through the viewer's start-up (viewer_text_peer: the viewer's decisions over
  the mapped block) to the player, into the viewer's log and onto its
  on-screen display;
- as a title into "CinevoWiz.bin" and back (SetStartPos, getStartPosTitle);
- as a file name into a download's destination (QueueForDownload).
Everywhere it must arrive as the standard UTF-8 of what it stands for: up to
its first U+0000, an unpaired surrogate as U+FFFD, cut between whole
characters (title 128 bytes, URL 254, stored title 119). Both logs are
standard UTF-8 from end to end.

  jni_text_test.py --java J --classpath CP --libdir D --server S --viewer-peer P [--runner R]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import LOG_NAME, STORE_NAME, HttpServer, Probe, add_jvm_arguments  # noqa: E402
from peer import (OFF_TITLE, OFF_URL, TITLE_WIDTH, URL_WIDTH, Block, Log, check, finish,  # noqa: E402
                  remove_block, shm_path, wait_until)

CLAPPER = "\U0001F3AC"  # 4 bytes in UTF-8; two surrogate halves in Java
CASES = [
    ("ASCII", "Plain title 42"),
    ("Latin-1", "Caf\u00e9 cr\u00e8me, T\u00e9l\u00e9charg\u00e9"),
    ("CJK", "\u6771\u4eac\u7269\u8a9e \u30bd\u30a6\u30eb"),
    ("emoji", "Film " + CLAPPER + " night \U0001F600"),
    ("U+0000 inside", "Before\u0000After"),
    ("an unpaired high surrogate", "Half \ud83c here"),
    ("an unpaired low surrogate", "\udfac at the start"),
    ("a 4-byte character across the stored title's cut at 119", "s" * 117 + CLAPPER),
    ("a 4-byte character across the title's cut at 128", "t" * 126 + CLAPPER + "t"),
    ("a 4-byte character across the URL's cut at 254", "u" * 252 + CLAPPER),
]
TITLE_MAX, URL_MAX, STORED_TITLE_MAX = TITLE_WIDTH - 1, URL_WIDTH - 1, 119
RECORD = 140
DOWNLOAD_BYTES = 1000
IDLE = 20


def standard(java):
    """What the system keeps of a Java string: up to its first U+0000, each unpaired surrogate
    as U+FFFD (Python's own UTF-16 decoder pairs and replaces)."""
    return java.split("\0")[0].encode("utf-16-be", "surrogatepass").decode("utf-16-be", "replace")


def cut(text, limit):
    """The longest run of whole characters of text within limit bytes of UTF-8."""
    while len(text.encode()) > limit:
        text = text[:-1]
    return text


def utf8_lines(path, what):
    """The log's lines without their stamps; a failed check unless every byte is standard UTF-8."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        data.decode("utf-8")  # strict: no surrogate halves, no C0 80, nothing ill-formed
    except UnicodeDecodeError as e:
        check(False, "%s is not standard UTF-8: %s" % (what, e))
    return Log(path).texts(encoding="utf-8", strict=True)


def stored_titles(path):
    """key -> the title bytes of each record of the store file."""
    with open(path, "rb") as f:
        data = f.read()
    return {struct.unpack_from("<i", data, at)[0]: data[at + 16:at + RECORD].split(b"\0")[0]
            for at in range(0, len(data) - RECORD + 1, RECORD)}


def through_the_viewer(args, name, folder, title, url, what):
    """The viewer's start-up over the block: the player's URL, the display's title line, the log."""
    out = subprocess.run(args.runner.split() + [args.viewer_peer], cwd=folder,
                         env=dict(os.environ, CINEVO_BLOCK_NAME=name),
                         capture_output=True, text=True, timeout=30)
    check(out.returncode == 0, "%s: viewer peer status %d %s" % (what, out.returncode, out.stderr))
    lines = out.stdout.split()
    if not check(len(lines) == 2, "%s: viewer peer printed %r" % (what, out.stdout)):
        return
    check(bytes.fromhex(lines[0]) == url.encode(), "%s: the player gets %r" % (what, bytes.fromhex(lines[0])))
    shown = bytes.fromhex(lines[1])
    check(shown == (title + " - Playing").encode(), "%s: the display shows %r" % (what, shown))
    log = utf8_lines(os.path.join(folder, "CinevoViewer.txt"), what + ": the viewer's log")
    for line in ("Title: " + title, "URL: " + url):
        check(line in log, "%s: the viewer logs %r" % (what, line))


def main():
    parser = argparse.ArgumentParser()
    add_jvm_arguments(parser)
    parser.add_argument("--server", required=True)
    parser.add_argument("--viewer-peer", required=True)
    # what runs a program of the build: a cross build's emulator
    parser.add_argument("--runner", default="")
    args = parser.parse_args()
    name = "/cv_jvm_text_%d" % os.getpid()
    with tempfile.TemporaryDirectory() as folder:
        server = HttpServer(args.server)
        try:
            probe = Probe(args, name, folder)
            block = Block(name, seconds=5)
            store = os.path.join(folder, "store")
            viewer = os.path.join(folder, "viewer")
            for sub in (store, viewer):
                os.mkdir(sub)
            probe.call("Startup", store)
            probe.call("SetStartPos", "1", "the store file exists", 0, "")
            library_lines = []
            for i, (what, java) in enumerate(CASES):
                print("case:", what, flush=True)
                text = standard(java)
                title, url = cut(text, TITLE_MAX), cut(text, URL_MAX)

                probe.call("activatePlayer", java, java, i)
                check(block.text(OFF_TITLE, TITLE_WIDTH) == title.encode(),
                      "%s: block title %r" % (what, block.text(OFF_TITLE, TITLE_WIDTH)))
                check(block.text(OFF_URL, URL_WIDTH) == url.encode(),
                      "%s: block URL %r" % (what, block.text(OFF_URL, URL_WIDTH)))
                through_the_viewer(args, name, viewer, title, url, what)

                key, stored = 100 + i, cut(text, STORED_TITLE_MAX)
                probe.call("SetStartPos", str(key), java, 0, "x")
                got = stored_titles(os.path.join(store, STORE_NAME)).get(key)
                check(got == stored.encode(), "%s: stored title %r" % (what, got))
                back = probe.call("getStartPosTitle", str(key))
                check(back == stored, "%s: getStartPosTitle gives %r" % (what, back))
                library_lines += ["SetStartPos %s setting 0" % stored, "GetStartPosTitle returning " + stored]

                # Each download into a folder of its own: the one name there is the one it landed under.
                into = os.path.join(folder, "download %d" % i)
                os.mkdir(into)
                file_name = "T\u00e9l\u00e9charg\u00e9 " + java + ".bin"
                if len(standard(file_name).encode()) > 255:
                    continue  # longer than a file name may be
                source = server.url("/file/%d" % DOWNLOAD_BYTES)
                check(probe.call("QueueForDownload", source, str(key), os.path.join(into, file_name)) == 1,
                      "%s: queued" % what)
                check(wait_until(lambda: probe.call("getActiveQueueIndex") == IDLE and
                                 probe.call("getQueueId", 0) == 0, 30, step=0.02), "%s: downloaded" % what)
                landed = os.listdir(os.fsencode(into))
                want = standard(file_name).encode()
                check(landed == [want], "%s: the download landed as %r, want %r" % (what, landed, want))
                if landed == [want]:
                    check(os.path.getsize(os.path.join(os.fsencode(into), want)) == DOWNLOAD_BYTES,
                          "%s: the downloaded bytes" % what)
                dest = os.path.join(into, standard(file_name))
                library_lines.append("AddDownloadItem - %s - %d - %s" % (source, key, dest))
            probe.quit()

            library = utf8_lines(os.path.join(folder, LOG_NAME), "the library's log")
            for line in library_lines:
                check(line in library, "the library logs %r" % line)
        finally:
            server.stop()
            remove_block(shm_path(name))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
