#!/usr/bin/env python3
"""Months in the host, compressed: one JVM (E2eHost on the real library) runs
many playbacks of the real viewer (100 by default), a download between each
two, and the playbacks end each way in turn: STOP_KEY, a lost heartbeat (the
host's JVM held stopped until the viewer gives up), SIGTERM to the viewer,
SIGKILL to the viewer (the library's guard then shows the panel). After each
playback the host's descriptors, threads and resident memory are sampled.

Checked: every playback starts and ends its way; the panel shows after each
one and at the end; no shared-memory object that a viewer mapped outlives
it; every download lands whole; the host's descriptors and threads stay
flat and its memory levels off. The figures are printed at the end.

  soak_playbacks.py --java J --classpath CP --libdir D --viewer V [--playbacks N] [--clip CLIP]

Runs inside run_in_xsession.sh --panel (tests/soak/run_soak.sh does that).
"""
import argparse
import filecmp
import functools
import http.server
import os
import re
import signal
import statistics
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import (Block, Host, Log, become_subreaper, check, end_process, finish, hexed,  # noqa: E402
                         make_clip, panel_window, process_alive, reap, rss_kib, say, thread_names,
                         wait_until, window_info)

STOP_KEY = 89
WAYS = ("STOP_KEY", "lost heartbeat", "SIGTERM", "SIGKILL")
IDLE = 20                      # getActiveQueueIndex when no download runs
DOWNLOAD_BYTES = 3 * 1024 * 1024
WARM_UP = len(WAYS) * 2        # playbacks before the host's figures count
MEMORY_GROWTH_LIMIT_KIB = 16 * 1024


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # The library's size request ends its GET after the headers.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def file_server(folder):
    """Serves `folder` on 127.0.0.1; the server and its base URL."""
    httpd = QuietServer(("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
    httpd.daemon_threads = True
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd, "http://127.0.0.1:%d/" % httpd.server_port


def host_figures(pid):
    """(descriptors, threads, resident KiB) of a process."""
    return len(os.listdir("/proc/%d/fd" % pid)), len(thread_names(pid)), rss_kib(pid)


def shared_memory_of(pid):
    """The shared-memory objects a process maps: POSIX ones by path, System V ones by id."""
    posix, sysv = set(), set()
    try:
        with open("/proc/%d/maps" % pid) as f:
            for line in f:
                fields = line.split(None, 5)
                path = fields[5].strip() if len(fields) > 5 else ""
                if path.startswith("/dev/shm/"):
                    posix.add(path.replace(" (deleted)", ""))
                elif path.startswith("/SYSV"):
                    sysv.add(int(fields[4]))  # the inode is the segment's id
    except FileNotFoundError:
        pass
    return posix, sysv


def sysv_segments():
    with open("/proc/sysvipc/shm") as f:
        return {int(line.split()[1]) for line in list(f)[1:]}


def panel_shown(panel):
    return window_info(panel)["mapped"]


class Soak:
    def __init__(self, args):
        self.args = args
        self.folder = os.path.join(os.environ["XSESSION_DIR"], "soak")
        self.data = os.path.join(self.folder, "data")
        self.served = os.path.join(self.folder, "served")
        self.downloads = os.path.join(self.folder, "downloads")
        for folder in (self.data, self.served, self.downloads):
            os.makedirs(folder)
        self.clip = args.clip or os.path.join(self.folder, "clip.mp4")
        if not args.clip:
            make_clip(self.clip, "384x216")
        self.payload = os.path.join(self.served, "payload.bin")
        with open(self.payload, "wb") as f:
            f.write(os.urandom(DOWNLOAD_BYTES))
        self.httpd, self.base_url = file_server(self.served)
        self.panel = panel_window()
        check(self.panel and panel_shown(self.panel), "the panel shows before the soak")
        self.block_name = "/cv_soak_playbacks_%d" % os.getpid()
        self.viewer_log = Log(os.path.join(self.data, "CinevoViewer.txt"))
        self.host = Host(args, self.folder, self.block_name)
        self.block = Block(self.block_name)
        self.rows = []          # (playback, way, seconds, descriptors, threads, RSS KiB)
        self.leftovers = []     # shared-memory objects that outlived their viewer

    def play(self, number):
        way = WAYS[number % len(WAYS)]
        started = time.monotonic()
        check(self.host.number("activate", hexed(self.clip), hexed("Soak %d" % number), 0) == 1,
              "playback %d: activatePlayer gives 1" % number)
        if os.path.exists(self.viewer_log.path):
            os.remove(self.viewer_log.path)
        pid = self.host.number("launch", hexed(self.args.viewer), hexed(self.data))
        if not check(self.viewer_log.wait_count("bPlayerActive = TRUE", 1, 60),
                     "playback %d (%s): active within 60 s; log: %s"
                     % (number, way, self.viewer_log.lines()[-5:])):
            end_process(pid)
            self.host.ask("waitviewer", 10)
            return way, time.monotonic() - started
        check(wait_until(lambda: not panel_shown(self.panel), 10), "playback %d: the panel hides" % number)
        posix, sysv = shared_memory_of(pid)

        if way == "STOP_KEY":
            self.host.ask("send", STOP_KEY, 0)
            check(self.host.ask("waitviewer", 20) == "0", "playback %d: STOP_KEY ends the viewer" % number)
        elif way == "lost heartbeat":
            os.kill(self.host.proc.pid, signal.SIGSTOP)
            try:
                # The viewer is the stopped JVM's child: ended, it stays a zombie until then.
                ended = wait_until(lambda: not process_alive(pid), 40, step=0.2)
            finally:
                os.kill(self.host.proc.pid, signal.SIGCONT)
            check(ended, "playback %d: the viewer ends without the host's heartbeat" % number)
            check(self.host.ask("waitviewer", 20) == "0", "playback %d: exit code after the lost heartbeat" % number)
            check(self.viewer_log.count("We have lost communication with Sage too long.   SHUTDOWN") == 1,
                  "playback %d: the shutdown line" % number)
        elif way == "SIGTERM":
            os.kill(pid, signal.SIGTERM)
            check(self.host.ask("waitviewer", 20) == "0", "playback %d: SIGTERM ends the viewer" % number)
            check(self.viewer_log.count("Ending on signal 15") == 1, "playback %d: the signal's line" % number)
        else:
            os.kill(pid, signal.SIGKILL)
            check(self.host.ask("waitviewer", 20) not in ("running", "0"), "playback %d: SIGKILL ends the viewer"
                  % number)
        reap(pid)
        # After SIGKILL the library's guard shows it, ten still cycles later.
        check(wait_until(lambda: panel_shown(self.panel), 40, step=0.2),
              "playback %d (%s): the panel shows again" % (number, way))
        gone_posix = {p for p in posix if p != "/dev/shm" + self.block_name and os.path.exists(p)}
        gone_sysv = sysv & sysv_segments()
        if gone_posix or gone_sysv:
            self.leftovers.append((number, way, sorted(gone_posix), sorted(gone_sysv)))
        return way, time.monotonic() - started

    def download(self, number):
        dest = os.path.join(self.downloads, "%03d.bin" % number)
        url = self.base_url + "payload.bin"
        check(self.host.number("queue", hexed(url), hexed(str(number + 1)), hexed(dest)) == 1,
              "download %d: QueueForDownload gives 1" % number)
        landed = wait_until(lambda: self.host.number("active") == IDLE and os.path.exists(dest), 60, step=0.05)
        check(landed and filecmp.cmp(dest, self.payload, shallow=False), "download %d landed whole" % number)
        if landed:
            os.remove(dest)  # the folder stays small; each landed copy was compared

    def run(self, playbacks):
        begun = time.monotonic()
        print("playback  way              seconds  host fds  host threads  host RSS MiB", flush=True)
        for number in range(playbacks):
            way, seconds = self.play(number)
            self.download(number)
            row = (number + 1, way, seconds) + host_figures(self.host.proc.pid)
            self.rows.append(row)
            print("%8d  %-15s  %7.1f  %8d  %12d  %12.1f" % (row[:5] + (row[5] / 1024,)), flush=True)
        self.judge(time.monotonic() - begun)

    def judge(self, took):
        rows = self.rows
        settled = rows[WARM_UP:]
        if len(settled) < 2 * len(WAYS):
            say("too few playbacks for the host's figures (needs more than %d)" % (WARM_UP + 2 * len(WAYS)))
            return
        quarter = max(len(WAYS), len(settled) // 4)
        early, late = settled[:quarter], settled[-quarter:]
        for name, index in (("descriptors", 3), ("threads", 4)):
            check(max(r[index] for r in late) <= max(r[index] for r in early),
                  "the host's %s stay flat: %s early, %s late" % (
                      name, sorted({r[index] for r in early}), sorted({r[index] for r in late})))
        half = settled[len(settled) // 2:]
        growth = statistics.mean(r[5] for r in half[-quarter // 2 or 1:]) - statistics.mean(
            r[5] for r in half[:quarter // 2 or 1])
        check(growth < MEMORY_GROWTH_LIMIT_KIB,
              "the host's memory levels off: %+.0f KiB over the second half" % growth)
        check(not self.leftovers, "shared memory left by viewers: %s" % self.leftovers)
        first, last = rows[0], rows[-1]
        say("%d playbacks and downloads in %.0f s (%.1f s each)" % (len(rows), took, took / len(rows)))
        say("host at playback 1: %d fds, %d threads, %.1f MiB; at playback %d: %d fds, %d threads, %.1f MiB"
            % (first[3], first[4], first[5] / 1024, last[0], last[3], last[4], last[5] / 1024))
        say("host memory over the second half: %+.0f KiB" % growth)

    def close(self):
        self.host.quit()
        self.block.remove()
        self.httpd.shutdown()
        self.httpd.server_close()
        left = [n for n in os.listdir("/dev/shm") if re.search(r"cv_soak_playbacks_%d" % os.getpid(), n)]
        check(not left, "shared-memory objects of the soak left: %s" % left)
        check(panel_shown(self.panel), "the panel shows at the end")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--java", required=True)
    parser.add_argument("--classpath", required=True)
    parser.add_argument("--libdir", required=True)
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--playbacks", type=int, default=100)
    parser.add_argument("--clip")
    args = parser.parse_args()
    become_subreaper()
    soak = Soak(args)
    try:
        soak.run(args.playbacks)
    finally:
        soak.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
