#!/usr/bin/env python3
"""Names in any script end to end: a real JVM runs E2eHost on the real library,
hands it the path of a clip whose name holds an emoji and CJK, and starts the
real viewer, which must play that file; meanwhile a download lands under a
name with an emoji. The viewer's log names the title and the path as the host
gave them, and both logs are standard UTF-8 throughout.

  e2e_text_test.py --java J --classpath CP --libdir D --viewer V --clip CLIP
"""
import argparse
import filecmp
import os
import shutil
import sys

from e2e_support import (Block, FileServer, Host, Log, become_subreaper, check, end_process, failures,
                         finish, hexed, reap, say, show_host_frame, wait_until)

STOP_KEY = 89
IDLE = 20
CLIP_NAME = "Film \U0001F3AC \u6771\u4eac.mp4"
TITLE = "Film \U0001F3AC \u6771\u4eac \u2013 T\u00e9l\u00e9charg\u00e9"
DOWNLOAD_NAME = "T\u00e9l\u00e9charg\u00e9 \U0001F3AC.bin"


def utf8_lines(path, what):
    """The log's lines; a failed check unless every byte of it is standard UTF-8."""
    try:
        with open(path, "rb") as f:
            f.read().decode("utf-8")
    except (OSError, UnicodeDecodeError) as e:
        check(False, "%s: %s" % (what, e))
    return Log(path).texts(encoding="utf-8")


def dump(paths):
    for path in paths:
        print("==== " + path)
        try:
            with open(path, errors="replace") as f:
                print("".join(f.readlines()[-60:]))
        except FileNotFoundError:
            print("(none)")


def run(args):
    folder = os.path.join(os.environ["XSESSION_DIR"], "e2e_text")
    data = os.path.join(folder, "data")
    os.makedirs(data)
    block_name = "/cv_e2e_text_%d" % os.getpid()
    clip = os.path.join(folder, CLIP_NAME)
    shutil.copyfile(args.clip, clip)
    viewer_log = os.path.join(data, "CinevoViewer.txt")
    library_log = os.path.join(folder, "CinevoViewerJNI.txt")
    host = Host(args, folder, block_name)
    block = Block(block_name)
    server = FileServer(args.clip)
    pid = 0
    try:
        show_host_frame(host)
        check(host.number("activate", hexed(clip), hexed(TITLE), 0) == 1, "activatePlayer gives 1")
        pid = host.number("launch", hexed(args.viewer), hexed(data))
        say("viewer started, pid", pid)
        check(Log(viewer_log).wait_count("bPlayerActive = TRUE", 1, 25), "the clip named %r plays" % CLIP_NAME)

        downloads = os.path.join(folder, "downloads")
        os.mkdir(downloads)
        destination = os.path.join(downloads, DOWNLOAD_NAME)
        check(host.number("queue", hexed(server.url), hexed("78"), hexed(destination)) == 1, "the download is queued")
        server.release()
        check(wait_until(lambda: host.number("active") == IDLE, 30, step=0.2), "the download ends")
        check(os.listdir(downloads) == [DOWNLOAD_NAME], "the download landed as %r" % os.listdir(downloads))
        check(os.path.exists(destination) and filecmp.cmp(destination, args.clip, shallow=False),
              "the downloaded file is the served one")

        host.ask("send", STOP_KEY, 0)
        code = host.ask("waitviewer", 10)
        check(code == "0", "the viewer ends after STOP_KEY with exit code 0 (%s)" % code)
        reap(pid)

        viewer = utf8_lines(viewer_log, "the viewer's log")
        for line in ("Title: " + TITLE, "URL: " + clip):
            check(line in viewer, "the viewer logs %r" % line)
        check(not [line for line in viewer if "Cannot open" in line], "the player opened the file")
        library = utf8_lines(library_log, "the library's log")
        check("AddDownloadItem - %s - 78 - %s" % (server.url, destination) in library,
              "the library logs the download's destination")
    finally:
        if failures:
            dump([viewer_log, library_log, os.path.join(data, "CinevoViewer.out")])
        if pid:
            end_process(pid)
        server.close()
        host.quit()
        block.remove()


def main():
    parser = argparse.ArgumentParser()
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clip"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.clip = os.path.abspath(args.clip)
    become_subreaper()
    run(args)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
