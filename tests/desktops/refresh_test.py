#!/usr/bin/env python3
"""The display's refresh matched to each title, end to end on Xorg's dummy
driver (run_in_xsession.sh --server dummy --outputs 2): a real JVM runs the
host on the real library, which starts the real viewer. DUMMY0 is the covered
monitor; DUMMY1, at 50 Hz, must keep its mode throughout.

  - display-refresh off (no settings file): the mode stays;
  - match: each frame rate gets its mode before the title's first picture,
    and the desktop's mode comes back after STOP_KEY; with display-refresh-delay=2
    the first picture comes 2 s or more after the switch (the viewer's log stamps);
  - the desktop's mode back after SIGTERM, after the lost heartbeat, and
    after SIGKILL through the library's guard.

The time from the viewer's start to its first picture, with and without a
switch, is printed from the viewer's log.

Options: --java J --classpath CP --libdir D --viewer V --clips DIR
"""
import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import Block, Host, Log, become_subreaper, check, end_process, failures, finish, hexed, reap, say, wait_until  # noqa: E402

STOP_KEY = 89
TV, OTHER = "DUMMY0", "DUMMY1"
DESKTOP = "1920x1080_60"
# Frame rate as ffmpeg takes it, and the mode each must get.
RATES = [
    ("23.976", "24000/1001", "1920x1080_23.976"),
    ("24", "24", "1920x1080_24"),
    ("25", "25", "1920x1080_50"),
    ("29.97", "30000/1001", "1920x1080_59.94"),
    ("30", "30", "1920x1080_60"),
    ("50", "50", "1920x1080_50"),
    ("59.94", "60000/1001", "1920x1080_59.94"),
    ("60", "60", "1920x1080_60"),
]
MARK = "_CINEVO_SAVED_DISPLAY_MODES"


def make_clip(folder, name, rate):
    """12 s of a test picture at `rate` frames per second, made once."""
    path = os.path.join(folder, "refresh_%s.mp4" % name)
    if not os.path.exists(path):
        subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                        "-i", "testsrc2=size=640x360:rate=%s:duration=12" % rate, "-c:v", "libx264",
                        "-preset", "ultrafast", "-pix_fmt", "yuv420p", path + ".part.mp4"], check=True)
        os.replace(path + ".part.mp4", path)
    return path


def mode_of(output):
    """The name of the mode the output shows ("" when off)."""
    current, out = None, ""
    for line in subprocess.run(["xrandr"], capture_output=True, text=True, check=True).stdout.splitlines():
        if not line.startswith(" "):
            current = line.split(" ", 1)[0]
        elif current == output and "*" in line:
            out = line.split()[0]
    return out


def set_mode(output, mode):
    subprocess.run(["xrandr", "--output", output, "--mode", mode], check=True)


def marked():
    out = subprocess.run(["xprop", "-root", MARK], capture_output=True, text=True).stdout
    return "not found" not in out and "=" in out


class Rig:
    def __init__(self, args):
        self.args = args
        self.folder = os.path.join(os.environ["XSESSION_DIR"], "refresh")
        self.data = os.path.join(self.folder, "data")
        os.makedirs(self.data, exist_ok=True)
        self.conf = os.path.join(os.environ["XDG_CONFIG_HOME"], "cinevo", "cinevo.conf")
        os.makedirs(os.path.dirname(self.conf), exist_ok=True)
        self.clips = {name: make_clip(args.clips, name, rate) for name, rate, _ in RATES}
        self.log = Log(os.path.join(self.data, "CinevoViewer.txt"))
        self.block_name = "/cv_refresh_%d" % os.getpid()
        self.host = Host(args, self.folder, self.block_name)
        self.block = Block(self.block_name)
        self.pid = 0
        set_mode(OTHER, "1920x1080_50")
        set_mode(TV, DESKTOP)

    def settings(self, text):
        if text is None:
            if os.path.exists(self.conf):
                os.remove(self.conf)
        else:
            with open(self.conf, "w") as f:
                f.write(text)

    def launch(self, clip):
        check(self.host.number("activate", hexed(clip), hexed("Refresh"), 0) == 1, "activatePlayer gives 1")
        if os.path.exists(self.log.path):
            os.remove(self.log.path)
        self.pid = self.host.number("launch", hexed(self.args.viewer), hexed(self.data))
        return self.log.wait_count("bPlayerActive = TRUE", 1, 30)

    def to_first_picture(self):
        """Seconds from the viewer's first log line to its first picture (mpv's first
        frame: the "Video output" line); None when not seen."""
        entries = self.log.entries()
        start = next((t for t, text in entries if text == "Starting CinevoViewer.exe"), None)
        shown = next((t for t, text in entries if text.startswith("Video output: ")), None)
        return None if start is None or shown is None else shown - start

    def switch_to_picture(self):
        """Milliseconds from the viewer's line on the switch, written once the display has
        switched, to its first picture, by the log's stamps; None when either is not seen."""
        entries = self.log.entries()
        switch = next((t for t, text in entries if text.startswith("Display refresh: ")), None)
        shown = next((t for t, text in entries if text.startswith("Video output: ")), None)
        return None if switch is None or shown is None else round((shown - switch) % 86400 * 1000)

    def switched_before_picture(self):
        texts = self.log.lines()
        switch = next((i for i, t in enumerate(texts) if t.startswith("Display refresh: ")), None)
        shown = next((i for i, t in enumerate(texts) if t.startswith("Video output: ")), None)
        return switch is not None and shown is not None and switch < shown

    def stop(self):
        self.host.ask("send", STOP_KEY, 0)
        code = self.host.ask("waitviewer", 15)
        check(code == "0", "the viewer exits with 0 after STOP_KEY (%s)" % code)
        reap(self.pid)
        self.pid = 0

    def check_back(self, when, seconds=5):
        back = wait_until(lambda: mode_of(TV) == DESKTOP and not marked(), seconds)
        check(back, "the desktop's mode %s back and unmarked %s (%s, mark %s)" % (DESKTOP, when, mode_of(TV), marked()))
        check(mode_of(OTHER) == "1920x1080_50", "%s keeps its mode %s (%s)" % (OTHER, when, mode_of(OTHER)))

    def close(self):
        if failures and os.path.exists(self.log.path):
            with open(self.log.path, errors="replace") as f:
                print("==== viewer log\n" + "".join(f.readlines()[-40:]))
        if self.pid:
            end_process(self.pid)
        self.host.kill()
        self.block.remove()


def run(args):
    r = Rig(args)
    figures = {}
    try:
        # Off by default: no settings file, no switch, no line about it.
        r.settings(None)
        check(r.launch(r.clips["24"]), "the viewer plays (off)")
        check(mode_of(TV) == DESKTOP, "off: the mode stays %s (%s)" % (DESKTOP, mode_of(TV)))
        check(not any(t.startswith("Display refresh") for t in r.log.lines()), "off: nothing about the refresh")
        figures["off, 24 fps"] = r.to_first_picture()
        r.stop()

        # Each frame rate, from a desktop mode that differs from the one it wants.
        r.settings("display-refresh=match\n")
        for name, _, wanted in RATES:
            desktop = DESKTOP if wanted != DESKTOP else "1920x1080_50"
            set_mode(TV, desktop)
            check(r.launch(r.clips[name]), "the viewer plays %s fps" % name)
            check(mode_of(TV) == wanted, "%s fps shown at %s (%s)" % (name, wanted, mode_of(TV)))
            check(mode_of(OTHER) == "1920x1080_50", "%s keeps its mode at %s fps (%s)" % (OTHER, name, mode_of(OTHER)))
            check(r.switched_before_picture(), "%s fps: the switch before the first picture" % name)
            if name == "24":
                figures["match, 24 fps, no delay"] = r.to_first_picture()
            r.stop()
            ok = wait_until(lambda: mode_of(TV) == desktop and not marked(), 5)
            check(ok, "%s fps: the desktop's mode %s back after STOP_KEY (%s)" % (name, desktop, mode_of(TV)))
        set_mode(TV, DESKTOP)

        r.settings("display-refresh=match\ndisplay-refresh-delay=2\n")
        check(r.launch(r.clips["23.976"]), "the viewer plays with a delay")
        check(r.switched_before_picture(), "with a delay: the switch before the first picture")
        # The stamps are cut to whole milliseconds, each alike: two lines 2000 ms apart or
        # more are stamped so too.
        settled = r.switch_to_picture()
        check(settled is not None and settled >= 2000,
              "with a delay: the first picture 2 s or more after the switch (%s ms)" % settled)
        figures["match, 23.976 fps, 2 s delay"] = r.to_first_picture()
        say("switch to first picture, 2 s delay: %s ms" % settled)
        r.stop()
        r.check_back("after STOP_KEY")

        r.settings("display-refresh=match\n")
        # SIGTERM: the viewer's own way out.
        check(r.launch(r.clips["25"]), "the viewer plays (SIGTERM)")
        check(mode_of(TV) == "1920x1080_50", "switched before SIGTERM")
        os.kill(r.pid, signal.SIGTERM)
        code = r.host.ask("waitviewer", 15)
        check(code == "0", "the viewer exits with 0 on SIGTERM (%s)" % code)
        reap(r.pid)
        r.pid = 0
        r.check_back("after SIGTERM")

        # SIGKILL: the mark stays on the display, and the library's guard puts it back.
        check(r.launch(r.clips["24"]), "the viewer plays (SIGKILL)")
        check(mode_of(TV) == "1920x1080_24" and marked(), "switched and marked before SIGKILL")
        os.kill(r.pid, signal.SIGKILL)
        killed = time.monotonic()
        reap(r.pid)
        r.pid = 0
        r.check_back("after SIGKILL (the guard)", seconds=25)
        say("mode back %.1f s after SIGKILL" % (time.monotonic() - killed))

        # The host goes: the viewer gives up on the lost heartbeat.
        check(r.launch(r.clips["29.97"]), "the viewer plays (heartbeat)")
        check(mode_of(TV) == "1920x1080_59.94", "switched before the host goes")
        r.host.kill()
        check(r.log.wait_count("We have lost communication with Sage too long.   SHUTDOWN", 1, 20),
              "the viewer notices the lost heartbeat")
        r.check_back("after the lost heartbeat")
    finally:
        r.close()
    for what, seconds in figures.items():
        say("start to first picture, %s: %s" % (what, "%.3f s" % seconds if seconds is not None else "not seen"))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clips"):
        parser.add_argument(option)
    args = parser.parse_args()
    become_subreaper()
    os.makedirs(args.clips, exist_ok=True)
    run(args)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
