#!/usr/bin/env python3
"""The whole system end to end: a real JVM runs the host (E2eHost) on the real
libCinevoViewerJNI.so, starts the real CinevoViewer as its child, and the
viewer plays a generated clip with libmpv, under Xvfb with openbox and a tint2
panel. Everything is checked from outside: windows through xwininfo/xprop,
the picture through screenshots, the command block through its mapping, the
sound through a PulseAudio null sink, the logs, and a downloaded file.

  e2e_test.py clip CLIP                       make the clip (30 s, 16:9, a steady tone)
  e2e_test.py SCENARIO --java J --classpath CP --libdir D --viewer V --clip CLIP

SCENARIO: playback (OSD, panel, host window, skip, volume, download, stop,
resume), host_killed (SIGKILL to the host JVM), load (100 000 sendCommand
calls from 8 threads while the viewer plays). Each runs in an X session of its
own (run_in_xsession.sh --panel) with a block name of its own.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import sys
import threading
import time

from e2e_support import (Block, FileServer, Host, Log, Shot, Sound, become_subreaper, check, dark,
                         end_process, failures, finish, green, hexed, lit, make_clip, panel_window,
                         process_alive, reap, rss_kib, say, screen_size, show_host_frame, wait_until, window_info,
                         window_named, window_when)

TITLE_ID, TITLE, EXTRA = "7031", "CinevoViewer end to end", "e2e"
STOP_KEY, SKIP_FWD, VOL_UP_KEY, INFO_KEY = 89, 8, 13, 24
SKIP = 8                       # seconds skipped ahead
VOLUME_GAIN = (55 / 50) ** 3   # mpv's volume is cubic: 50 -> 55 raises the amplitude by this
COMMAND_NAMES = {"LEFT_KEY", "RIGHT_KEY", "PAUSE_KEY", "PLAY_KEY", "SKIP_FWD", "SKIP_BKWD", "NEXT_KEY",
                 "PREV_KEY", "VOL_UP_KEY", "VOL_DN_KEY", "SELECT", "INFO_KEY", "MUTE_KEY",
                 "PLAY_PAUSE_KEY", "SKIP_FWD2", "SKIP_BKWD2", "STOP_KEY"}
STRIP = 45                     # height of the on-screen display strip


class Session:
    """What every scenario sets up: folders, the panel, the host with its window, the block."""

    def __init__(self, args, name):
        self.args = args
        self.folder = os.path.join(os.environ["XSESSION_DIR"], "e2e")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.data)
        self.block_name = "/cv_e2e_%s_%d" % (name, os.getpid())
        self.size = screen_size()
        self.panel = panel_window()
        check(self.panel and window_info(self.panel)["mapped"], "the panel shows before playback")
        self.viewer_log = Log(os.path.join(self.data, "CinevoViewer.txt"))
        self.library_log = Log(os.path.join(self.folder, "CinevoViewerJNI.txt"))
        self.host = Host(args, self.folder, self.block_name)
        self.block = Block(self.block_name)
        self.frame = show_host_frame(self.host)
        self.frame_before = window_info(self.frame)
        self.pid = 0

    def shot_until(self, name, good, seconds=15):
        """Screenshots until one passes good (or the time is up); the last one is kept as PNG."""
        deadline = time.monotonic() + seconds
        while True:
            shot = Shot(os.path.join(self.folder, name + ".rgb"), self.size)
            if good(shot) or time.monotonic() > deadline:
                shot.save_png(os.path.join(self.folder, name + ".png"))
                return shot
            time.sleep(0.2)

    def launch(self, start_pos):
        check(self.host.number("activate", hexed(self.args.clip), hexed(TITLE), start_pos) == 1,
              "activatePlayer gives 1")
        self.host.ask("status", 3, 1)
        if os.path.exists(self.viewer_log.path):
            os.remove(self.viewer_log.path)
        self.pid = self.host.number("launch", hexed(self.args.viewer), hexed(self.data))
        say("viewer started, pid", self.pid)

    def await_line(self, text, seconds, count=1):
        ok = self.viewer_log.wait_count(text, count, seconds)
        check(ok, "viewer logs %r (%d) within %d s" % (text, count, seconds))
        return ok

    def panel_mapped(self):
        return window_info(self.panel)["mapped"]

    def check_panel(self, shown, when):
        got = wait_until(lambda: self.panel_mapped() == shown, 15)
        check(got, "panel %s %s" % ("shown" if shown else "hidden", when))

    def stop(self):
        self.host.ask("send", STOP_KEY, 0)
        code = self.host.ask("waitviewer", 10)
        check(code == "0", "the viewer ends after STOP_KEY with exit code 0 (%s)" % code)
        reap(self.pid)
        commands = [l for l in self.viewer_log.lines() if l in COMMAND_NAMES]
        check(commands and commands[-1] == "STOP_KEY", "STOP_KEY is the last command the viewer logs")
        self.check_panel(True, "after STOP_KEY")

    def close(self):
        if self.pid:
            end_process(self.pid)
        self.host.quit()
        self.block.remove()
        keep = os.environ.get("E2E_KEEP")
        if keep:
            target = os.path.join(keep, os.path.basename(self.block_name))
            shutil.copytree(self.folder, target, ignore=shutil.ignore_patterns("*.rgb", "*.raw", "*.mp4"))
            print("kept", target)

    def dump(self):
        for title, path in (("viewer log", self.viewer_log.path), ("library log", self.library_log.path),
                            ("viewer output", os.path.join(self.data, "CinevoViewer.out")),
                            ("host stderr", os.path.join(self.folder, "host.err"))):
            print("==== %s (%s)" % (title, path))
            try:
                with open(path, errors="replace") as f:
                    print("".join(f.readlines()[-60:]))
            except FileNotFoundError:
                print("(none)")


def progress_after(lines, key):
    """The positions of the progress lines after the line `key`."""
    out, seen = [], False
    for line in lines:
        if line == key:
            seen = True
        elif seen and line.startswith("CurrentPosition: "):
            minutes, seconds = line.split()[1].split(":")
            out.append(int(minutes) * 60 + int(seconds))
    return out


def check_parked(s):
    """The host window goes toward (W - 1, H - 100): y exactly, x as far right as the window
    manager lets it (openbox keeps a part of the window on the screen)."""
    width, height = s.size
    _, where = window_when(s.frame, lambda i: i["y"] == height - 100, 15)
    say("host window parked at", where["x"], where["y"], "screen", width, height)
    check(where["y"] == height - 100, "host window top at H - 100 = %d (%s)" % (height - 100, where["y"]))
    check(width - where["width"] // 4 <= where["x"] <= width - 1,
          "host window x %s pushed to the right edge" % where["x"])


def osd_up_findings(s, shot):
    """What a screenshot with the on-screen display up shows: (figures, what is wrong)."""
    strip_dark, strip_green = shot.share(0, STRIP, dark), shot.count(0, STRIP, green)
    video = shot.share(STRIP + 5, s.size[1], lit)
    wrong = [text for ok, text in ((strip_dark > 0.75, "the strip at the top is black"),
                                   (strip_green > 200, "green text in the strip"),
                                   (video > 0.8, "the video fills the screen below the strip")) if not ok]
    return "strip %.2f dark, %d green pixels; %.2f lit below" % (strip_dark, strip_green, video), wrong


def osd_down_findings(s, shot):
    strip, whole = shot.share(0, STRIP, dark), shot.share(0, s.size[1], lit)
    wrong = [text for ok, text in ((strip < 0.3, "the video covers the strip"),
                                   (whole > 0.9, "the video covers the whole screen")) if not ok]
    return "strip %.2f dark, screen %.2f lit" % (strip, whole), wrong


def check_picture(s, name, findings):
    # The picture may lag the log on a busy machine: look again for a few seconds.
    shot = s.shot_until(name, lambda sh: not findings(s, sh)[1])
    figures, wrong = findings(s, shot)
    say("%s: %s" % (name, figures))
    for text in wrong:
        check(False, "%s: %s (%s)" % (name, text, figures))


def check_volume(sound):
    """The tone's level from the start of the sound and at its end, after the volume key:
    mpv's volume is cubic, so 50 -> 55 raises the amplitude x1.331. The recording's own clock
    is not tied to ours, so the two levels are taken where the tone is steady."""
    # The viewer has ended: wait until the recording holds the silence after the tone
    # (the sink passes on what it still held).
    wait_until(lambda: [v for _, v in sound.levels()[-4:]] and max(v for _, v in sound.levels()[-4:]) <= 50, 10)
    levels = [v for _, v in sound.levels()]
    sounding = [i for i, v in enumerate(levels) if v > 50]
    if not check(len(sounding) > 30, "the tone reaches the sound server (%d windows)" % len(sounding)):
        return
    first, last = sounding[0], sounding[-1]
    low = statistics.median(levels[first + 2:first + 10])
    high = statistics.median(levels[last - 10:last - 2])
    loudest = max(levels[first + 2:last - 2])
    say("tone level %.0f at the start, %.0f at the end: x%.3f (VOL_UP_KEY: x%.3f); loudest %.0f"
        % (low, high, high / low, VOLUME_GAIN, loudest))
    check(abs(high / low - VOLUME_GAIN) < 0.08, "VOL_UP_KEY raises the tone x%.3f (got x%.3f)" % (VOLUME_GAIN, high / low))
    check(loudest < high * 1.1, "nothing louder than after the one volume step (%.0f)" % loudest)


def scenario_playback(args):
    s = Session(args, "play")
    sound = Sound(s.folder)
    server = None
    try:
        sound.record()
        s.host.ask("startup", hexed(s.data))
        check(s.host.number("getpos", hexed(TITLE_ID)) == -1, "no store file yet: getStartPos gives -1")
        s.host.ask("setpos", hexed(TITLE_ID), hexed(TITLE), 0, hexed(EXTRA))
        check(s.host.number("getpos", hexed(TITLE_ID)) == 0, "a fresh record gives position 0")

        s.launch(0)
        s.await_line("bPlayerActive = TRUE", 20)
        # A download through the queue while the viewer plays: the server holds the second
        # half of the file until the test lets it go.
        server = FileServer(args.clip)
        destination = os.path.join(s.folder, "downloaded.mp4")
        check(s.host.number("queue", hexed(server.url), hexed("77"), hexed(destination)) == 1, "the download is queued")
        s.check_panel(False, "while playing")
        check_parked(s)
        check_picture(s, "osd_up", osd_up_findings)
        check(wait_until(lambda: s.host.number("active") == 0 and s.host.number("loaded", 0) > 0, 30)
              and process_alive(s.pid), "the download runs while the viewer plays")
        server.release()
        # It finishes while the viewer still plays, with the served bytes.
        done = wait_until(lambda: s.host.number("active") == 20, 30, step=0.2)
        check(done and process_alive(s.pid), "the download ends while the viewer still plays")
        check(os.path.exists(destination) and filecmp.cmp(destination, args.clip, shallow=False),
              "the downloaded file is identical to the served one")
        check("Reposition: StartPos:" not in " ".join(s.viewer_log.lines()), "no resume seek from position 0")

        s.await_line("OSD off", 15)
        check_picture(s, "osd_down", osd_down_findings)

        # A skip and a volume step, seen in the position and in the sound. After SKIP_FWD the
        # viewer's progress lines (the display is up) show a position at least SKIP ahead of
        # the one before the key, further ahead than play alone could have gone in the time,
        # and by no more than SKIP and that time (play never outruns the clock; the block's
        # position may be a tick old).
        wait_until(lambda: s.block.start_pos() > 0, 10)
        before, t_before = s.block.start_pos(), time.monotonic()
        lines_before = len(s.viewer_log.lines())
        s.host.ask("send", SKIP_FWD, SKIP)
        s.await_line("SKIP_FWD", 10)

        def skipped():
            shown = progress_after(s.viewer_log.lines()[lines_before:], "SKIP_FWD")
            gone = time.monotonic() - t_before
            return [p for p in shown if p >= before + SKIP - 1 and p - before > gone + 1][:1]
        seen = wait_until(skipped, 15)
        gone = time.monotonic() - t_before
        shown = progress_after(s.viewer_log.lines()[lines_before:], "SKIP_FWD")
        say("positions %s after the skip, %d before it, %.1f s apart" % (shown, before, gone))
        check(seen, "SKIP_FWD %d moves the player ahead of %d (%s within %.1f s)" % (SKIP, before, shown, gone))
        if seen:
            check(seen[0] <= before + SKIP + gone + 2,
                  "SKIP_FWD %d moves the player by no more: %d, %d before it, %.1f s apart"
                  % (SKIP, seen[0], before, gone))
        s.host.ask("send", VOL_UP_KEY, 0)
        s.await_line("VOL_UP_KEY", 10)
        s.await_line("OSD off", 20, count=2)
        after = s.block.start_pos()
        s.stop()
        check_volume(sound)
        home = (s.frame_before["x"], s.frame_before["y"])
        restored, now = window_when(s.frame, lambda i: (i["x"], i["y"]) == home, 15)
        check(restored, "host window back at %s after STOP_KEY (%s)" % (home, now))
        last = s.block.start_pos()
        s.host.ask("save", hexed(TITLE_ID), hexed(TITLE), hexed(EXTRA))
        stored = s.host.number("getpos", hexed(TITLE_ID))
        check(stored == last and stored >= after, "SavePlayerStartPos keeps the last position %d (getStartPos %d)" % (last, stored))
        library = s.library_log.lines()
        for line in ("DLL_PROCESS_ATTACH", "SavePlayerStartPos %s %s setting %d" % (TITLE_ID, TITLE, last),
                     "Download succedded for 0) 77 - %s" % destination):
            check(line in library, "the library logs %r" % line)

        # A second run resumes there.
        resume = s.host.number("getpos", hexed(TITLE_ID))
        check(s.host.ask("gettitle", hexed(TITLE_ID)) == hexed(TITLE), "getStartPosTitle gives the title")
        s.launch(resume)
        s.await_line("Reposition: StartPos: %d" % resume, 20)
        s.await_line("bPlayerActive = TRUE", 15)
        # The seek takes effect at once; from 0 play alone would need far longer than the wait.
        wait_until(lambda: s.viewer_log.positions()[-1:] >= [resume], 15)
        positions = s.viewer_log.positions()
        check(positions and positions[-1] >= resume, "the second run plays on from %d (%s)" % (resume, positions[-3:]))
        s.check_panel(False, "during the second run")
        s.stop()
    finally:
        if server:
            server.close()
        sound.close()
        if failures:
            s.dump()
        s.close()


def scenario_host_killed(args):
    s = Session(args, "kill")
    try:
        s.launch(0)
        s.await_line("bPlayerActive = TRUE", 20)
        s.check_panel(False, "while playing")
        s.host.kill()
        killed = time.monotonic()
        beat = s.block.u32(Block.HOST_BEAT)
        say("host JVM killed; the viewer should give up after about nine missed beats")
        # Nine missed one-second beats: not before 7 s (its last look may be a tick old),
        # and within 40 s however busy the machine is.
        ended = wait_until(lambda: not process_alive(s.pid), 40, step=0.2)
        took = time.monotonic() - killed
        reap(s.pid)
        say("the viewer ended %.1f s after the kill" % took)
        check(ended and 7.0 <= took, "the viewer ends %.1f s after the host was killed (%s)"
              % (took, "ended" if ended else "still running"))
        check(s.block.u32(Block.HOST_BEAT) == beat, "no host heartbeat after the kill")
        lines = s.viewer_log.lines()
        shutdown = "We have lost communication with Sage too long.   SHUTDOWN"
        check(shutdown in lines, "the viewer logs the lost-heartbeat shutdown line")
        if shutdown in lines:
            missing = lines[:lines.index(shutdown)].count("Missing hearbeat from Sage app")
            check(missing >= 9, "nine missing-heartbeat lines before the shutdown (%d)" % missing)
        s.check_panel(True, "after the viewer gave up")
    finally:
        if failures:
            s.dump()
        s.close()


def scenario_load(args, total=100000, threads=8, seconds=8, codes=(20, 26)):
    """The flood sends SELECT and MUTE_KEY, which the viewer only logs: each post wakes the viewer,
    which performs the latest command at once, never more commands than were sent."""
    s = Session(args, "load")
    try:
        s.launch(0)
        s.await_line("OSD off", 25)
        samples, stop = [], threading.Event()

        def sample():
            while not stop.is_set() and process_alive(s.pid):
                samples.append((time.monotonic(), rss_kib(s.pid), s.block.u32(Block.VIEWER_BEAT)))
                time.sleep(0.25)

        sampler = threading.Thread(target=sample)
        sampler.start()
        # The player's surface grows once after the strip goes down (new size, new buffers):
        # start from a settled figure.
        wait_until(lambda: len(samples) > 8 and max(r for _, r, _ in samples[-8:]) - min(r for _, r, _ in samples[-8:]) < 256, 8)
        base = max(r for _, r, _ in samples[-4:])
        flood_start = time.monotonic()
        lines_before = len(s.viewer_log.lines())
        took = int(s.host.ask("flood", total, threads, seconds, *codes))
        flood_end = time.monotonic()
        say("%d sendCommand calls from %d threads in %d ms" % (total, threads, took))
        peak = max(r for t, r, _ in samples if t >= flood_start)
        beats = [b for t, _, b in samples if t >= flood_start]

        sent = time.time()
        s.host.ask("send", INFO_KEY, 0)
        performed = s.viewer_log.wait_count("INFO_KEY", 1, 15)
        # From the viewer's own time stamp: reading the flood's long log takes the test a while.
        stamps = [t for t, l in s.viewer_log.entries() if l == "INFO_KEY"]
        local = time.localtime(sent)
        # (The stamps have whole milliseconds: a latency under one may come out a little below zero.)
        latency = ((stamps[0] - (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + sent % 1) + 43200) % 86400
                   - 43200 if stamps else 99.0)
        stop.set()
        sampler.join()
        say("the command after the flood performed after %.2f s" % latency)
        # The wake-up acts within milliseconds and the poll within 250 ms: 2 s is a generous bound.
        check(performed and latency < 2.0, "the command after the flood is performed (%.2f s)" % latency)

        during = s.viewer_log.lines()[lines_before:]
        taken = sum(1 for l in during if l in ("SELECT", "MUTE_KEY"))
        say("the viewer took %d of the flood's commands in %.1f s" % (taken, flood_end - flood_start))
        # Four polls a second and a wake-up per post; a busy machine may hold the viewer up, so
        # the bounds are one command and half a beat per second of flood.
        flood_seconds = flood_end - flood_start
        check(flood_seconds <= taken <= total, "the viewer takes commands under the flood, no more than were "
              "sent (%d in %.1f s)" % (taken, flood_seconds))
        check(beats and beats[-1] - beats[0] >= flood_seconds / 2 - 1,
              "the viewer's heartbeat runs during the flood (%s beats in %.1f s)"
              % (beats[-1] - beats[0] if beats else None, flood_seconds))
        say("viewer RSS %d KiB before the flood, at most %d KiB during it" % (base, peak))
        check(peak - base < 2048, "the viewer's memory stays flat under the flood (%+d KiB)" % (peak - base))
        s.stop()
    finally:
        if failures:
            s.dump()
        s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["clip", "playback", "host_killed", "load"])
    parser.add_argument("path", nargs="?")
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clip"):
        parser.add_argument(option)
    args = parser.parse_args()
    if args.scenario == "clip":
        make_clip(args.path, "384x216")
        return 0
    args.clip = os.path.abspath(args.clip)
    become_subreaper()
    {"playback": scenario_playback, "host_killed": scenario_host_killed, "load": scenario_load}[args.scenario](args)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
