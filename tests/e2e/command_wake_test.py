#!/usr/bin/env python3
"""The command wake-up against peers without it, end to end: a real JVM runs
E2eHost on the real library (its heartbeat keeps the viewers alive), and the
real viewer plays the e2e clip in a private X session.

  command_wake_test.py --java J --classpath CP --libdir D --viewer V --clip CLIP

1. The library (which wakes) with a viewer that has the wake-up turned off
   (CINEVO_COMMAND_WAKE=0): no waiting thread, and every key still arrives
   through the 250 ms poll.
2. A library that does not wake (a stand-in that writes code, argument and
   serial into the block, as libraries before the wake-up did) with a viewer
   that has it: the waiting thread runs, sleeps through the silence, and
   every key still arrives through the poll; the viewer ends cleanly.
The wake-up with the real library is what e2e_playback and e2e_load run on.
"""
import argparse
import mmap
import os
import struct
import subprocess
import sys

from e2e_support import (Host, Log, become_subreaper, check, end_process, failures, finish, hexed,
                         process_alive, reap, say, thread_names, wait_until)

SELECT, VOL_UP_KEY, VOL_DN_KEY, INFO_KEY, STOP_KEY = 20, 13, 14, 24, 89
KEYS = ((SELECT, "SELECT"), (VOL_UP_KEY, "VOL_UP_KEY"), (INFO_KEY, "INFO_KEY"), (VOL_DN_KEY, "VOL_DN_KEY"))
WAKE_THREAD = "cv-command-wake"


class OldLibrary:
    """Posts the way a library without the wake-up does: code, argument, then the serial."""

    def __init__(self, name):
        fd = os.open("/dev/shm" + name, os.O_RDWR)
        self.view = mmap.mmap(fd, 432)
        os.close(fd)

    def post(self, code, arg=0):
        struct.pack_into("<ii", self.view, 16, code, arg)
        serial = struct.unpack_from("<I", self.view, 0)[0]
        struct.pack_into("<I", self.view, 0, (serial + 1) & 0xFFFFFFFF)

    def close(self):
        self.view.close()


def start_viewer(args, folder, block, wake):
    data = os.path.join(folder, "data")
    os.makedirs(data)
    env = dict(os.environ, CINEVO_BLOCK_NAME=block)
    if wake:
        env.pop("CINEVO_COMMAND_WAKE", None)
    else:
        env["CINEVO_COMMAND_WAKE"] = "0"
    proc = subprocess.Popen([args.viewer], cwd=data, env=env, stdin=subprocess.DEVNULL,
                            stdout=open(os.path.join(data, "CinevoViewer.out"), "w"), stderr=subprocess.STDOUT)
    log = Log(os.path.join(data, "CinevoViewer.txt"))
    check(log.wait_count("bPlayerActive = TRUE", 1, 25), "the viewer plays (%s)" % folder)
    return proc, log


def drive(proc, log, post, who):
    """Each key once, each waited for; then STOP_KEY and a clean end."""
    for code, name in KEYS:
        post(code)
        # The 250 ms poll takes it even without a wake-up; the limit only ends a wait that
        # would otherwise hang.
        check(log.wait_count(name, 1, 15), "%s: %s is performed" % (who, name))
    post(STOP_KEY)
    try:
        status = proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "%s: the viewer ends after STOP_KEY with exit code 0 (%s)" % (who, status))
    commands = [l for l in log.lines() if l in {n for _, n in KEYS} | {"STOP_KEY"}]
    check(commands == [n for _, n in KEYS] + ["STOP_KEY"], "%s: every key once, in order (%s)" % (who, commands))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clip"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    args.clip = os.path.abspath(args.clip)
    become_subreaper()
    root = os.path.join(os.environ["XSESSION_DIR"], "wake")
    os.makedirs(root)
    block = "/cv_e2e_wake_%d" % os.getpid()
    host = Host(args, root, block)
    viewers = []
    try:
        check(host.number("activate", hexed(args.clip), hexed("CinevoViewer wake-up"), 0) == 1, "activatePlayer gives 1")

        say("the library with a viewer whose wake-up is off")
        proc, log = start_viewer(args, os.path.join(root, "viewer_without"), block, wake=False)
        viewers.append(proc)
        check(WAKE_THREAD not in thread_names(proc.pid), "no waiting thread when CINEVO_COMMAND_WAKE=0")
        drive(proc, log, lambda code: host.ask("send", code, 0), "viewer without the wake-up")

        say("a library that does not wake with a viewer that waits for wakes")
        old = OldLibrary(block)
        try:
            proc, log = start_viewer(args, os.path.join(root, "viewer_with"), block, wake=True)
            viewers.append(proc)
            check(wait_until(lambda: WAKE_THREAD in thread_names(proc.pid), 5), "the viewer's waiting thread runs")
            drive(proc, log, old.post, "library without the wake-up")
        finally:
            old.close()
    finally:
        for proc in viewers:
            if process_alive(proc.pid):
                end_process(proc.pid)
            reap(proc.pid)
        host.quit()
        try:
            os.unlink("/dev/shm" + block)
        except FileNotFoundError:
            pass
        if failures:
            for path in sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs
                               if f in ("CinevoViewer.txt", "CinevoViewer.out", "host.err")):
                with open(path, errors="replace") as f:
                    print("====", path, "\n" + "".join(f.readlines()[-40:]))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
