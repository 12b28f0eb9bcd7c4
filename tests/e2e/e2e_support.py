"""What the end-to-end test sees of the system from outside: the host JVM it
drives, the command block, the X server (windows and screenshots), the
viewer's process, the logs, the sound that reaches a private PulseAudio null
sink, and a local HTTP server for downloads."""
import ctypes
import http.server
import math
import mmap
import os
import re
import struct
import subprocess
import threading
import time
import zlib

failures = []


def check(condition, what):
    """Records a failed expectation and goes on; the run fails at the end."""
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return bool(condition)


def say(*words):
    print("[%7.2f]" % (time.monotonic() - START), *words, flush=True)


START = time.monotonic()


def wait_until(predicate, seconds, step=0.1):
    """Polls predicate until it gives a true value or the time is up; returns the last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def hexed(text):
    return "-" if text is None else text.encode("utf-8").hex()


def become_subreaper():
    """Orphans of our children (the viewer once its host JVM is killed) become ours to reap."""
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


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


# --- the command block --------------------------------------------------------------------

class Block:
    """The command block as the viewer and the library share it, mapped by its name."""
    SERIAL, ACK, CODE, ARG, STATUS, HOST_BEAT, VIEWER_BEAT, START_POS = 0, 4, 16, 20, 32, 36, 40, 428

    def __init__(self, name):
        path = "/dev/shm" + name
        if not wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == 432, 10):
            raise SystemExit("the library did not create the block " + path)
        fd = os.open(path, os.O_RDONLY)
        self.view = mmap.mmap(fd, 432, prot=mmap.PROT_READ)
        os.close(fd)
        self.path = path

    def u32(self, offset):
        return struct.unpack_from("<I", self.view, offset)[0]

    def start_pos(self):
        return struct.unpack_from("<i", self.view, self.START_POS)[0]

    def remove(self):
        """The library never removes the block; the test that named it does, at its end."""
        self.view.close()
        remove_block(self.path)


def remove_block(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


# --- the viewer process and its log --------------------------------------------------------

class Log:
    """A log file written by one of the deliverables: lines without their time stamps."""
    STAMP = re.compile(r"^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)$")

    def __init__(self, path):
        self.path = path

    def entries(self):
        """(seconds of the day, text) for every line so far."""
        try:
            with open(self.path, "rb") as f:
                raw = f.read().decode("latin-1")
        except FileNotFoundError:
            return []
        out = []
        for line in raw.splitlines():
            m = self.STAMP.match(line)
            if m:
                h, mi, s, ms = (int(g) for g in m.groups()[:4])
                out.append((h * 3600 + mi * 60 + s + ms / 1000.0, m.group(5)))
        return out

    def lines(self):
        return [text for _, text in self.entries()]

    def count(self, text):
        return sum(1 for line in self.lines() if line == text)

    def wait_count(self, text, count, seconds):
        """Waits until text has been logged count times; true when it has."""
        return wait_until(lambda: self.count(text) >= count, seconds)

    def positions(self):
        """Seconds of every "CurrentPosition: mm:ss" line."""
        out = []
        for line in self.lines():
            m = re.match(r"CurrentPosition: (\d+):(\d\d)  DownloadProgress: \d+%$", line)
            if m:
                out.append(int(m.group(1)) * 60 + int(m.group(2)))
        return out


def process_alive(pid):
    """True while pid runs; a zombie (ended, not yet reaped) counts as ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def reap(pid):
    """Reaps an ended orphan that came to us; harmless for anything else."""
    try:
        os.waitpid(pid, os.WNOHANG)
    except ChildProcessError:
        pass


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def end_process(pid):
    if process_alive(pid):
        os.kill(pid, 9)
        wait_until(lambda: not process_alive(pid), 5)
    reap(pid)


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
    m = re.search(r"Window id: (0x[0-9a-f]+)", run("xwininfo", "-name", title))
    return int(m.group(1), 16) if m else 0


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
    """Serves one file on 127.0.0.1 at a limited rate, so that its download takes a while."""

    def __init__(self, path, seconds):
        with open(path, "rb") as f:
            body = f.read()
        rate = max(64 * 1024, int(len(body) / seconds))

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
                began = time.monotonic()
                try:
                    for sent in range(0, len(body), 16384):
                        self.wfile.write(body[sent:sent + 16384])
                        due = began + (sent + 16384) / rate
                        time.sleep(max(0.0, due - time.monotonic()))
                except (BrokenPipeError, ConnectionResetError):
                    pass

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.url = "http://127.0.0.1:%d/files/%s" % (self.httpd.server_port, os.path.basename(path))
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()
