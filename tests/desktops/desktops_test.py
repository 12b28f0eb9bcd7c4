#!/usr/bin/env python3
"""The viewer on the desktops people have, end to end: a real JVM runs the host
(E2eHost) on the real library, which starts the real viewer, inside an X
session that run_in_xsession.sh set up with a given desktop. Checked from
outside, with screenshots kept for a person to look at.

  desktops_test.py desktop  ...   every panel hidden while playing, nothing of
                                  a panel or of the host over the video, the
                                  host keeps the keyboard; every panel back
                                  after STOP_KEY, after a viewer crash (the
                                  library's guard) and after the lost heartbeat
  desktops_test.py scaled   ...   Xft.dpi 144 or 192: picture and strip fit the screen
  desktops_test.py monitors ...   two monitors: the primary is covered, the host
                                  parked at its bottom right
  desktops_test.py wayland  ...   sway with its bar, the viewer through XWayland:
                                  the output covered, nothing of the bar over the
                                  video, the bar back after STOP_KEY; with
                                  display-refresh=match no switch is tried

In every scenario a screenshot while the title plays shows the clip's picture
beneath the on-screen strip.

Options: --java J --classpath CP --libdir D --viewer V --clip CLIP --shots DIR
"""
import argparse
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import (Block, Host, Log, Shot, become_subreaper, check, end_process, failures, finish, green,  # noqa: E402
                         hexed, reap, say, screen_size, show_host_frame, wait_until, window_info,
                         window_named, window_when)
import desktop_looks as looks  # noqa: E402

STOP_KEY = 89
STRIP = 45                     # the on-screen strip, in layout units
PARK_STRIP = 100               # height of the parked host's strip, device pixels


class Desktop:
    """The host with its window and the library, on this session's desktop."""

    def __init__(self, args, name):
        self.args, self.name = args, name
        self.folder = os.path.join(os.environ["XSESSION_DIR"], "desktops")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.data, exist_ok=True)
        dpi = os.environ.get("XSESSION_DPI")
        self.shots = os.path.join(args.shots, "%s-%s%s" % (name, os.environ.get("XSESSION_DESKTOP", "?"),
                                                           "-dpi" + dpi if dpi else ""))
        os.makedirs(self.shots, exist_ok=True)
        self.size = screen_size()
        self.scale = int(dpi or 96) / 96
        self.monitor = looks.primary_monitor(self.size)
        self.block_name = "/cv_desktops_%s_%d" % (name, os.getpid())
        self.viewer_log = Log(os.path.join(self.data, "CinevoViewer.txt"))
        self.host = Host(args, self.folder, self.block_name)
        self.block = Block(self.block_name)
        self.frame = show_host_frame(self.host)
        time.sleep(0.5)  # the panels redraw their task lists
        self.frame_before = window_info(self.frame)
        self.panels = looks.panels()
        self.pid = 0
        say("desktop %s: monitor %s, panels %s" % (os.environ.get("XSESSION_DESKTOP"), self.monitor,
                                                  {hex(w): (i["x"], i["y"], i["width"], i["height"]) for w, i in self.panels.items()}))
        self.before = self.shot("before")

    def shot(self, name):
        shot = Shot(os.path.join(self.folder, name + ".rgb"), self.size)
        path = os.path.join(self.shots, name + ".png")
        shot.save_png(path)
        say("screenshot", path)
        return shot

    def shot_when(self, name, predicate, seconds):
        """Screenshots until one passes predicate or the time is up; returns the last one."""
        last = []

        def probe():
            last[:] = [self.shot(name)]
            return predicate(last[0])
        wait_until(probe, seconds, step=0.2)
        return last[0]

    def launch(self):
        check(self.host.number("activate", hexed(self.args.clip), hexed("Desktops"), 0) == 1, "activatePlayer gives 1")
        self.host.ask("status", 3, 1)  # both labels, PREV and NEXT
        if os.path.exists(self.viewer_log.path):
            os.remove(self.viewer_log.path)
        self.pid = self.host.number("launch", hexed(self.args.viewer), hexed(self.data))
        check(self.viewer_log.wait_count("bPlayerActive = TRUE", 1, 25), "the viewer plays")

    def panels_hidden(self):
        """Dock windows are unmapped; a window manager's own taskbar stays mapped, covered."""
        docks = [w for w in self.panels if w not in looks.own_taskbars()]
        return wait_until(lambda: not any(looks.mapped(w) for w in docks), 5)

    def panels_back(self, when, seconds=5):
        back = wait_until(lambda: all(looks.mapped(w) for w in self.panels), seconds)
        check(back, "every panel back %s" % when)

    def viewer_window(self):
        return window_named("CinevoViewer")

    def check_nothing_over_video(self, shot, viewer):
        """No panel's colour where the panel was; nothing of the host beyond its strip."""
        for w, info in self.panels.items():
            rect = (info["x"], info["y"], info["width"], info["height"])
            colour = looks.dominant_colour(self.before, rect)
            inside = looks.clip_rect(rect, self.monitor)
            if inside is None:
                continue
            seen = looks.colour_pixels(shot, inside, colour)
            say("panel %s colour %s: %d of %d pixels where it was" % (hex(w), colour, seen, inside[2] * inside[3]))
            check(seen <= inside[2] * inside[3] // 200, "nothing of panel %s over the video (%d pixels)" % (hex(w), seen))
        host_colour = looks.dominant_colour(self.before, (self.frame_before["x"], self.frame_before["y"],
                                                          self.frame_before["width"], self.frame_before["height"]))
        seen = looks.colour_pixels(shot, self.monitor, host_colour)
        say("host colour %s: %d pixels over the monitor" % (host_colour, seen))
        check(seen <= PARK_STRIP + 200, "nothing of the host but its strip over the video (%d pixels)" % seen)
        order = looks.stacking()
        check(viewer in order and self.frame in order and order.index(viewer) > order.index(self.frame),
              "the viewer is stacked above the host")
        # IceWM shows its layer above the taskbar (_WIN_LAYER 10) instead of the above state.
        state, layer = looks.net_wm_state(viewer), looks.win_layer(viewer)
        check("_NET_WM_STATE_FULLSCREEN" in state and ("_NET_WM_STATE_ABOVE" in state or layer >= 10),
              "the viewer is full screen in the above layer (%s, _WIN_LAYER %s)" % (state.strip(), layer))

    def picture_seen(self, shot):
        """Whether the clip's picture fills the monitor beneath the strip: mostly colourful,
        every colour bar of the clip among it (a black, grey or one-colour screen has not);
        (passed, what was seen)."""
        mx, my, mw, mh = self.monitor
        strip = round(STRIP * self.scale)
        sampled, colourful, hues = looks.picture_colours(shot, (mx, my + strip, mw, mh - strip))
        seen = "%d of %d sampled pixels colourful; %s" % (colourful, sampled,
                                                          ", ".join("%s %d" % h for h in hues.items()))
        return colourful >= sampled * 0.4 and min(hues.values()) >= sampled * 0.03, seen

    def playing_shot(self):
        """A screenshot while the title plays and the strip is down. The player draws anew
        when the strip goes: the first one that shows the picture, or the last after 5 s."""
        return self.shot_when("during", lambda shot: self.picture_seen(shot)[0], 5)

    def check_picture(self, shot):
        shows, seen = self.picture_seen(shot)
        say("picture beneath the strip: " + seen)
        check(shows, "the clip's picture shows beneath the strip (%s)" % seen)

    def check_host_keeps_focus(self):
        ok = wait_until(lambda: looks.active_window() == self.frame and looks.focus_in(self.frame), 3)
        check(ok, "the host window is active and has the keyboard focus while playing")

    def check_placement_back(self):
        ok, now = window_when(self.frame, lambda i: all(i[k] == self.frame_before[k] for k in ("x", "y", "width", "height")), 5)
        check(ok, "the host window has its placement back (%s, was %s)" % (now, self.frame_before))

    def stop(self):
        self.host.ask("send", STOP_KEY, 0)
        code = self.host.ask("waitviewer", 15)
        check(code != "running", "the viewer ends after STOP_KEY")
        # A 1 here is Xlib's default error handler: an X error (BadWindow)
        # as mpv takes down its window after ours had gone (CinevoViewer.out
        # has it). Under IceWM that happened on every run.
        check(code == "0", "the viewer exits with 0 after STOP_KEY (%s)" % code)
        reap(self.pid)

    def close(self):
        if failures:
            for path in (self.viewer_log.path, os.path.join(self.data, "CinevoViewer.out"),
                         os.path.join(self.folder, "host.err")):
                print("==== %s" % path)
                if os.path.exists(path):
                    with open(path, errors="replace") as f:
                        print("".join(f.readlines()[-40:]))
        if self.pid:
            end_process(self.pid)
        self.host.kill()
        self.block.remove()


def scenario_desktop(args):
    d = Desktop(args, "desktop")
    try:
        check(len(d.panels) >= 1, "the desktop shows a panel")
        # 1. A playback ended by STOP_KEY.
        d.launch()
        check(d.panels_hidden(), "every dock window hidden while playing")
        check(d.viewer_log.wait_count("OSD off", 1, 20), "the strip goes down")
        viewer = d.viewer_window()
        d.check_host_keeps_focus()
        time.sleep(0.5)
        shot = d.playing_shot()
        d.check_nothing_over_video(shot, viewer)
        d.check_picture(shot)
        d.stop()
        d.panels_back("after STOP_KEY")
        d.check_placement_back()
        d.shot("after")

        # 2. The viewer crashes: the library's guard shows what it hid.
        d.launch()
        check(d.panels_hidden(), "every dock window hidden again")
        os.kill(d.pid, signal.SIGKILL)
        killed = time.monotonic()
        reap(d.pid)
        d.pid = 0
        d.panels_back("after a viewer crash (the guard)", seconds=25)
        say("panels back %.1f s after the crash" % (time.monotonic() - killed))
        d.shot("after-crash")

        # 3. The host goes (its heartbeat stops): the viewer gives up and shows them.
        d.launch()
        check(d.panels_hidden(), "every dock window hidden once more")
        d.host.kill()
        check(d.viewer_log.wait_count("We have lost communication with Sage too long.   SHUTDOWN", 1, 20),
              "the viewer notices the lost heartbeat")
        d.panels_back("after the lost heartbeat")
        d.shot("after-lost-heartbeat")
    finally:
        d.close()


def scenario_geometry(args, name):
    """The viewer's window covers exactly the primary monitor; the strip's texts are on it."""
    d = Desktop(args, name)
    try:
        d.launch()
        viewer = d.viewer_window()
        mx, my, mw, mh = d.monitor
        ok, got = window_when(viewer, lambda i: (i["x"], i["y"], i["width"], i["height"]) == (mx, my, mw, mh), 5)
        check(ok, "the viewer covers the primary monitor %s exactly (%s)" % (d.monitor, got))
        shot = d.shot("osd-up")
        scale = d.scale
        strip = (mx, my, mw, round(STRIP * scale))
        labels = (mx + mw - round(45 * scale), my, round(45 * scale), round(STRIP * scale))
        texts = looks.colour_pixels(shot, labels, (0, 255, 0), 100)
        check(texts > 20, "the PREV/NEXT labels show at the monitor's right edge (%d green pixels)" % texts)
        whole = looks.colour_pixels(shot, strip, (0, 255, 0), 100)
        say("%d green pixels in the strip, %d at its right end" % (whole, texts))
        _, fx = window_when(d.frame, lambda i: i["y"] == my + mh - PARK_STRIP, 5)
        check(fx["y"] == my + mh - PARK_STRIP and mx + mw - fx["width"] // 2 <= fx["x"] <= mx + mw - 1,
              "the host is parked at the primary monitor's bottom right (%s)" % fx)
        check(d.viewer_log.wait_count("OSD off", 1, 20), "the strip goes down")
        time.sleep(0.5)
        shot = d.playing_shot()
        d.check_nothing_over_video(shot, viewer)
        d.check_picture(shot)
        d.stop()
        d.panels_back("after STOP_KEY")
        d.check_placement_back()
        d.shot("after")
    finally:
        d.close()


def scenario_wayland(args):
    """sway: its bar is no X window, so the viewer neither finds nor hides it; the
    compositor leaves it out while the viewer's window is full screen."""
    d = Desktop(args, "wayland")
    try:
        bx, by, bw, bh, colour = looks.sway_bar()
        bar = (bx, by, bw, bh)
        shown = looks.colour_pixels(d.before, bar, colour)
        say("bar %s colour %s: %d of %d pixels before playback" % (bar, colour, shown, bw * bh))
        check(shown >= bw * bh * 0.9, "the bar shows before playback (%d of %d pixels its colour)" % (shown, bw * bh))

        # XWayland's RandR only pretends: the viewer does not switch, and says so once.
        conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "cinevo", "cinevo.conf")
        os.makedirs(os.path.dirname(conf), exist_ok=True)
        with open(conf, "w") as f:
            f.write("display-refresh=match\n")
        d.launch()
        check(d.viewer_log.count("Display refresh: this display's mode cannot be switched; it stays") == 1,
              "no switch tried under XWayland, one line about it")
        viewer = d.viewer_window()
        mx, my, mw, mh = d.monitor
        ok, got = window_when(viewer, lambda i: (i["x"], i["y"], i["width"], i["height"]) == (mx, my, mw, mh), 10)
        check(ok, "the viewer covers the output %s exactly (%s)" % (d.monitor, got))
        check(d.viewer_log.wait_count("OSD off", 1, 20), "the strip goes down")

        def bar_area(shot):
            """Where the bar was: (pixels of its colour, sampled pixels colourful, sampled)."""
            sampled, colourful, _ = looks.picture_colours(shot, bar)
            return looks.colour_pixels(shot, bar, colour), colourful, sampled

        def picture_over_bar(shot):
            seen, colourful, sampled = bar_area(shot)
            return seen <= bw * bh // 200 and colourful >= sampled * 0.5 and d.picture_seen(shot)[0]
        # The compositor shows the full-screen window a frame or more after it took it, and the
        # player draws anew when the strip goes: the first screenshot with the picture counts.
        shot = d.shot_when("during", picture_over_bar, 5)
        seen, colourful, sampled = bar_area(shot)
        say("bar area while playing: %d pixels of the bar's colour, %d of %d sampled colourful" %
            (seen, colourful, sampled))
        check(seen <= bw * bh // 200, "nothing of the bar over the video (%d of %d pixels its colour)" % (seen, bw * bh))
        check(colourful >= sampled * 0.5,
              "the bar's area shows the picture (%d of %d sampled pixels colourful)" % (colourful, sampled))
        d.check_picture(shot)
        d.stop()
        shot = d.shot_when("after", lambda s: looks.colour_pixels(s, bar, colour) >= bw * bh * 0.9, 5)
        back = looks.colour_pixels(shot, bar, colour)
        check(back >= bw * bh * 0.9, "the bar is back after STOP_KEY (%d of %d pixels its colour)" % (back, bw * bh))
    finally:
        d.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["desktop", "scaled", "monitors", "wayland"])
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clip", "--shots"):
        parser.add_argument(option)
    args = parser.parse_args()
    args.clip = os.path.abspath(args.clip)
    become_subreaper()
    if args.scenario == "desktop":
        scenario_desktop(args)
    elif args.scenario == "wayland":
        scenario_wayland(args)
    else:
        scenario_geometry(args, args.scenario)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
