"""What the Python tests see of the system from outside, shared by the JVM
tests (jvm_probe.py), the fault tests and the end-to-end test: checks that
record failures and go on, waiting with a deadline, the command block mapped
by its name, the deliverables' logs, and the processes they start.

A test script finds this folder with:

    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
"""
import ctypes
import mmap
import os
import re
import struct
import time

# --- checks -------------------------------------------------------------------------------

failures = []
START = time.monotonic()


def check(condition, what):
    """Records a failed expectation and goes on; the run fails at the end."""
    if not condition:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return bool(condition)


def finish():
    """The exit code of a test script: 1 when a check failed."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def say(*words):
    print("[%7.2f]" % (time.monotonic() - START), *words, flush=True)


def wait_until(predicate, seconds=10.0, step=0.1):
    """Polls predicate until it gives a true value or the time is up; returns the last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


def hexed(text):
    """A text as the probes take it: hex of its UTF-8 bytes, "-" for null, "=" for empty."""
    if text is None:
        return "-"
    return text.encode("utf-8").hex() or "="


def in_order(texts, expected):
    """True when expected appears in texts in this order, other lines allowed in between."""
    at = 0
    for text in texts:
        if at < len(expected) and text == expected[at]:
            at += 1
    return at == len(expected)


# --- the command block --------------------------------------------------------------------

BLOCK_SIZE = 432
OFF_SERIAL, OFF_ACK, OFF_CODE, OFF_ARG = 0, 4, 16, 20
OFF_STATUS, OFF_HOST_BEAT, OFF_VIEWER_BEAT = 32, 36, 40
OFF_URL, URL_WIDTH = 44, 255
OFF_TITLE, TITLE_WIDTH = 299, 129
OFF_START_POS = 428


def shm_path(name):
    """The file of a POSIX shared-memory object named "/name"."""
    return "/dev/shm" + name


def make_object(path, mode, size, fill=0xAB):
    """Makes a file (a block object made beforehand by someone else) of size
    bytes of fill, with exactly mode."""
    fd = os.open(path, os.O_CREAT | os.O_EXCL | os.O_RDWR, mode)
    os.fchmod(fd, mode)  # not cut by the umask
    os.write(fd, bytes([fill]) * size)
    os.close(fd)


def remove_block(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


class Block:
    """The command block as the viewer and the library share it, mapped by its name."""
    SERIAL, ACK, CODE, ARG, STATUS = OFF_SERIAL, OFF_ACK, OFF_CODE, OFF_ARG, OFF_STATUS
    HOST_BEAT, VIEWER_BEAT, START_POS = OFF_HOST_BEAT, OFF_VIEWER_BEAT, OFF_START_POS

    def __init__(self, name, writable=False, seconds=10):
        path = shm_path(name)
        if not wait_until(lambda: os.path.exists(path) and os.path.getsize(path) == BLOCK_SIZE, seconds):
            raise SystemExit("the library did not create the block " + path)
        fd = os.open(path, os.O_RDWR if writable else os.O_RDONLY)
        self.stat = os.fstat(fd)
        prot = mmap.PROT_READ | (mmap.PROT_WRITE if writable else 0)
        self.view = mmap.mmap(fd, BLOCK_SIZE, prot=prot)
        os.close(fd)
        self.path = path

    def u32(self, offset):
        return struct.unpack_from("<I", self.view, offset)[0]

    def i32(self, offset):
        return struct.unpack_from("<i", self.view, offset)[0]

    def field(self, offset, width):
        return bytes(self.view[offset:offset + width])

    def text(self, offset, width):
        """A zero-terminated text field, up to its terminator."""
        return self.field(offset, width).split(b"\0")[0]

    def start_pos(self):
        return self.i32(OFF_START_POS)

    def set_start_pos(self, position):
        """Writes nStartPos as the viewer does."""
        struct.pack_into("<i", self.view, OFF_START_POS, position)

    def remove(self):
        """The library never removes the block; the test that named it does, at its end."""
        self.view.close()
        remove_block(self.path)


# --- the logs -----------------------------------------------------------------------------

def seconds_of_day(epoch):
    """The local time of day of `epoch`, in seconds: the scale of a log's stamps."""
    t = time.localtime(epoch)
    return t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec + (epoch % 1)


class Log:
    """A log file written by one of the deliverables: lines without their time stamps."""
    STAMP = re.compile(rb"^\[(\d\d):(\d\d):(\d\d)\.(\d\d\d)\] (.*)$")

    def __init__(self, path):
        self.path = path

    def raw_lines(self):
        try:
            with open(self.path, "rb") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def entries(self):
        """(seconds of the day, text) for every stamped line so far."""
        out = []
        for line in self.raw_lines():
            m = self.STAMP.match(line)
            if m:
                h, mi, s, ms = (int(g) for g in m.groups()[:4])
                out.append((h * 3600 + mi * 60 + s + ms / 1000.0, m.group(5).decode("latin-1")))
        return out

    def texts(self, encoding="latin-1", strict=False):
        """The texts of every line. strict: a line without its stamp is a failed
        check (and kept whole); otherwise such lines are left out."""
        out = []
        for line in self.raw_lines():
            m = self.STAMP.match(line)
            if strict:
                check(m is not None, "log line shape: %r" % line)
            if m or strict:
                out.append((m.group(5) if m else line).decode(encoding, "replace"))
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


# --- processes ----------------------------------------------------------------------------

def become_subreaper():
    """Orphans of our children (the viewer once its host JVM is killed) become ours to reap."""
    PR_SET_CHILD_SUBREAPER = 36
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def process_alive(pid):
    """True while pid runs; a zombie (ended, not yet reaped) counts as ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def thread_names(pid):
    """The names of a process's threads (empty once it has ended)."""
    names = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            try:
                with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                    names.append(f.read().strip())
            except FileNotFoundError:  # that thread has just ended
                pass
    except FileNotFoundError:
        pass
    return names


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
