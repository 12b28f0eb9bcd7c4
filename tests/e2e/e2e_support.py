"""What the end-to-end test sees of the system from outside: the host JVM it
drives, the X server (windows and screenshots), the sound that reaches a
private PulseAudio null sink, and a local HTTP server for downloads. The
checks, the command block, the logs and the processes come from the shared
tests/support/peer.py."""
import http.server
import math
import os
import re
import struct
import subprocess
import sys
import threading
import time
import zlib

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from peer import (Block, Log, become_subreaper, check, end_process, failures, finish,  # noqa: E402,F401
                  hexed, process_alive, reap, remove_block, rss_kib, say, seconds_of_day, thread_names,
                  wait_until)


def make_clip(path, size):
    """30 s of a H.264 test picture of `size` ("WxH") with a tone, made once."""
    if os.path.exists(path) and os.path.getsize(path) > 0:
        return
    part = path + ".part.mp4"
    subprocess.run(
        ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
         "-f", "lavfi", "-i", "testsrc2=size=%s:rate=25:duration=30" % size,
         "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=30",
         "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
         "-c:a", "aac", "-b:a", "96k", "-shortest", "-movflags", "+faststart", part], check=True)
    os.replace(part, path)


# --- the host JVM -------------------------------------------------------------------------

class Host:
    """One JVM running E2eHost on the real library, in its own folder."""

    def __init__(self, args, folder, block_name):
        env = dict(os.environ, CINEVO_BLOCK_NAME=block_name)
        self.proc = subprocess.Popen(
            [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx128m",
             "-Djava.library.path=" + args.libdir, "-cp", args.classpath, "E2eHost"],
            cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=open(os.path.join(folder, "host.err"), "w"), text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            self.proc.kill()
            raise SystemExit("host JVM did not start: %r" % first)

    def ask(self, *words):
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        check(answer.startswith("ok"), "host: %s answered %r" % (words[0], answer))
        parts = answer.split(" ", 1)
        return parts[1] if len(parts) > 1 else None

    def number(self, *words):
        return int(self.ask(*words))

    def quit(self):
        if self.proc.poll() is None:
            self.ask("quit")
            check(self.proc.wait(timeout=20) == 0, "host JVM exit code %s" % self.proc.returncode)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=20)


# --- X11 from outside ----------------------------------------------------------------------

def run(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=10).stdout
    except subprocess.TimeoutExpired:
        return ""


def window_info(window):
    """Place, size and map state of a window (by id), as xwininfo reports them."""
    # xwininfo without a window asks for a click: never run it so.
    out = run("xwininfo", "-id", str(window)) if window else ""
    info = {}
    for key, label in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                       ("width", "Width"), ("height", "Height")):
        m = re.search(r"^\s*%s:\s+(-?\d+)" % label, out, re.M)
        info[key] = int(m.group(1)) if m else None
    m = re.search(r"Map State: (\w+)", out)
    info["mapped"] = bool(m) and m.group(1) == "IsViewable"
    return info


def window_when(window, predicate, seconds):
    """Waits until the window's info passes predicate; returns (passed, the last info)."""
    info = {}

    def probe():
        info.update(window_info(window))
        return predicate(info)
    return bool(wait_until(probe, seconds)), info


def window_named(title):
    """The first window in the tree with this title and a WM_CLASS: a client's own window,
    not Qt's hidden 1x1 group leader of the same name (xwininfo -name may find that one first,
    as under XWayland, where no frames come between the root and the clients)."""
    m = re.search(r'^\s*(0x[0-9a-f]+) "%s": \("' % re.escape(title), run("xwininfo", "-root", "-tree"), re.M)
    return int(m.group(1), 16) if m else 0


# The host's main window before playback: x, y, width, height.
HOST_FRAME = (100, 120, 480, 320)


def show_host_frame(host):
    """Has the host open its window "SageTV Client" at HOST_FRAME; returns the window once it is mapped."""
    host.ask("frame", *HOST_FRAME)
    frame = wait_until(lambda: window_named("SageTV Client"), 10)
    check(frame, "the host window shows")
    wait_until(lambda: window_info(frame)["mapped"], 5)
    return frame


def screen_size():
    m = re.search(r"dimensions:\s+(\d+)x(\d+)", run("xdpyinfo"))
    return int(m.group(1)), int(m.group(2))


def panel_window():
    """The dock window (tint2) among the managed windows, or 0."""
    listed = re.findall(r"0x[0-9a-f]+", run("xprop", "-root", "_NET_CLIENT_LIST"))
    for w in listed:
        if "_NET_WM_WINDOW_TYPE_DOCK" in run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE"):
            return int(w, 16)
    return 0


class Shot:
    """A screenshot of the whole screen as raw RGB, with the counts the checks need."""

    def __init__(self, path, size):
        self.path = path
        self.width, self.height = size
        if os.environ.get("WAYLAND_DISPLAY"):
            # Under a Wayland compositor the X clients' root window (XWayland's) holds no
            # picture: the compositor's output does, as grim takes it.
            ppm = subprocess.run(["grim", "-t", "ppm", "-"], check=True, capture_output=True).stdout
            header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", ppm)
            if not header or (int(header.group(1)), int(header.group(2))) != size:
                raise SystemExit("grim gave %r, not a %dx%d picture" % (ppm[:20], size[0], size[1]))
            self.pixels = ppm[header.end():]
            with open(path, "wb") as f:
                f.write(self.pixels)
            return
        subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:" + path], check=True)
        with open(path, "rb") as f:
            self.pixels = f.read()

    def share(self, top, bottom, test, step=3):
        """The share of pixels in rows [top, bottom) that pass test(r, g, b), sampled every step."""
        hits = total = 0
        p = self.pixels
        for y in range(top, bottom, step):
            row = y * self.width * 3
            for x in range(0, self.width, step):
                i = row + 3 * x
                total += 1
                hits += test(p[i], p[i + 1], p[i + 2])
        return hits / total if total else 0.0

    def save_png(self, path):
        """Writes the shot as a PNG, for a person to look at."""
        stride = self.width * 3
        rows = b"".join(b"\0" + self.pixels[y * stride:(y + 1) * stride] for y in range(self.height))
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 3)) + chunk(b"IEND", b""))

    def count(self, top, bottom, test):
        return round(self.share(top, bottom, test, step=1) * (bottom - top) * self.width)


def dark(r, g, b):
    return r < 40 and g < 40 and b < 70


def green(r, g, b):
    return g > 150 and r < 100 and b < 100


def lit(r, g, b):
    return r + g + b > 90


# --- sound through a private PulseAudio null sink ------------------------------------------

class Sound:
    """A PulseAudio server of the session (XDG_RUNTIME_DIR is the session's own) with a null
    sink, and a recording of what the players send to it."""
    RATE = 48000

    def __init__(self, folder):
        self.folder = folder
        self.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--disable-shm=yes", "-L", "module-null-sink", "-L", "module-native-protocol-unix"],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "pulseaudio.log"), "w"))
        if not wait_until(lambda: subprocess.run(["pactl", "info"], capture_output=True).returncode == 0, 10):
            raise SystemExit("pulseaudio did not start")
        self.raw = os.path.join(folder, "sound.raw")
        self.recorder = None
        self.recording_started = 0.0

    def record(self):
        self.recorder = subprocess.Popen(
            ["parec", "-d", "null.monitor", "--raw", "--format=s16le", "--rate=%d" % self.RATE,
             "--channels=1", "--latency-msec=50"],
            stdout=open(self.raw, "wb"), stderr=subprocess.DEVNULL)
        self.recording_started = time.monotonic()

    def levels(self, window=0.25):
        """(seconds after the recording started, RMS) for every window of the recording so far."""
        with open(self.raw, "rb") as f:
            data = f.read()
        count = len(data) // 2
        samples = struct.unpack("<%dh" % count, data[:count * 2])
        size = int(self.RATE * window)
        out = []
        for start in range(0, count - size + 1, size):
            part = samples[start:start + size:4]
            out.append((start / self.RATE, math.sqrt(sum(s * s for s in part) / len(part))))
        return out

    def close(self):
        for p in (self.recorder, self.server):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


# --- a local HTTP server for downloads -----------------------------------------------------

class FileServer:
    """Serves one file on 127.0.0.1: the first half at once, the rest once release() is
    called, so that the download runs for as long as the test needs it to."""

    def __init__(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.released = released = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def headers_out(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()

            def do_HEAD(self):
                self.headers_out()

            def do_GET(self):
                self.headers_out()
                half = len(body) // 2
                try:
                    self.wfile.write(body[:half])
                    self.wfile.flush()
                    released.wait(120)
                    self.wfile.write(body[half:])
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/files/%s" % (self.httpd.server_port, os.path.basename(path))
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def release(self):
        self.released.set()

    def close(self):
        self.released.set()
        self.httpd.shutdown()
        self.httpd.server_close()
