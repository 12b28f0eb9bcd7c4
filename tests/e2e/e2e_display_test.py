#!/usr/bin/env python3
"""The library's guard keeps working when the X server was not up as the
host's JVM started, or ends and starts again while it runs. A real JVM runs
E2eHost on the real library with DISPLAY naming a display of the test's own;
the test starts and ends that display's session (Xvfb, openbox, a tint2
panel) itself. Once the library has logged that it reached the display, a
real viewer plays, hides the panel and is killed: the guard must show the
panel again.

  e2e_display_test.py late|restart --java J --classpath CP --libdir D --viewer V --clip CLIP
"""
import argparse
import os
import signal
import subprocess
import sys
import tempfile

from e2e_support import (Host, Log, become_subreaper, check, end_process, finish, hexed,  # noqa: E402
                         panel_window, remove_block, say, wait_until, window_info)

LOST = "X display %s unreachable: the taskbar guard connects again when it answers"
BACK = "X display %s reachable again"
SESSION = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xsession", "run_in_xsession.sh")


def free_display():
    """A display number that no server holds now."""
    for n in range(60 + os.getpid() % 200, 600):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("no free display number")


class Session:
    """An X session on display :number with openbox and a tint2 panel, until end()."""

    def __init__(self, number, folder):
        self.proc = subprocess.Popen(
            [SESSION, "--panel", "--size", "1280x720", "--display-from", str(number), "--",
             "sh", "-c", 'echo "$DISPLAY"; exec cat >/dev/null'],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
            stderr=open(os.path.join(folder, "session-%d.err" % number), "a"))
        shown = self.proc.stdout.readline().strip()
        if shown != ":%d" % number:
            self.end()
            raise SystemExit("the session came up on %r, not :%d (taken meanwhile?)" % (shown, number))

    def end(self):
        """Ends the command; the launcher then ends the server, the window manager and the panel."""
        if self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=60)
            except subprocess.TimeoutExpired:
                self.proc.send_signal(signal.SIGTERM)
                self.proc.wait(timeout=30)


def guard_shows_panel(args, host, data, what):
    """A viewer hides the panel and is killed; the guard shows it again."""
    panel = wait_until(panel_window, 30)
    if not check(panel and window_info(panel)["mapped"], "%s: the panel shows before playback" % what):
        return
    viewer_log = Log(os.path.join(data, "CinevoViewer.txt"))
    if os.path.exists(viewer_log.path):
        os.remove(viewer_log.path)
    check(host.number("activate", hexed(args.clip), hexed("Display"), 0) == 1, "activatePlayer gives 1")
    pid = host.number("launch", hexed(args.viewer), hexed(data))
    check(viewer_log.wait_count("bPlayerActive = TRUE", 1, 60), "%s: playback becomes active" % what)
    check(wait_until(lambda: not window_info(panel)["mapped"], 15), "%s: the viewer hides the panel" % what)
    os.kill(pid, signal.SIGKILL)
    host.ask("waitviewer", 20)
    check(wait_until(lambda: window_info(panel)["mapped"], 40, step=0.2),
          "%s: the guard shows the panel after the viewer was killed" % what)
    end_process(pid)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["late", "restart"])
    for option in ("--java", "--classpath", "--libdir", "--viewer", "--clip"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    become_subreaper()
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "data")
        os.makedirs(data)
        number = free_display()
        name = ":%d" % number
        # The host, the viewer it starts and the test's own looks all use this display.
        os.environ["DISPLAY"] = name
        for var in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"):
            os.environ[var] = os.path.join(folder, var.lower())
            os.makedirs(os.environ[var], mode=0o700)
        os.environ.pop("WAYLAND_DISPLAY", None)
        library_log = Log(os.path.join(folder, "CinevoViewerJNI.txt"))
        block_name = "/cv_e2e_display_%d" % os.getpid()
        session = Session(number, folder) if args.scenario == "restart" else None
        host = Host(args, folder, block_name)
        try:
            if session:
                guard_shows_panel(args, host, data, "first server")
                say("ending the X server")
                session.end()
            check(library_log.wait_count(LOST % name, 1, 30),
                  "the library notices that the display is unreachable: %s" % library_log.lines())
            say("starting the X server on", name)
            session = Session(number, folder)
            # The longest backoff is a minute.
            check(library_log.wait_count(BACK % name, 1, 90),
                  "the library reaches the display again: %s" % library_log.lines())
            guard_shows_panel(args, host, data, "server started after the JVM" if args.scenario == "late"
                              else "restarted server")
            lines = library_log.lines()
            check(lines.count(LOST % name) == 1 and lines.count(BACK % name) == 1,
                  "one line per loss and per return: %s" % [l for l in lines if l.startswith("X display")])
        finally:
            host.quit()
            if session:
                session.end()
            remove_block("/dev/shm" + block_name)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
