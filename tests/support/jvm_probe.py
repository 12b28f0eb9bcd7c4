"""The real libCinevoViewerJNI.so in a real JVM, driven from Python: a JVM
running NativeProbe (tests/support/NativeProbe.java), which calls any of the
host class's 15 native methods on request, in a folder and with a block name
of the test's own; and the local HTTP test server for downloads. Builds on
peer.py (checks, block, logs)."""
import glob
import os
import subprocess
import sys
import time
import urllib.request

from peer import check, thread_names

HOST_METHODS = (
    "Startup", "Shutdown", "sendCommand", "activatePlayer", "setStatusBit", "getStatus",
    "getStartPos", "getStartPosTitle", "SetStartPos", "SavePlayerStartPos",
    "QueueForDownload", "getQueueId", "getQueueBytesLoaded", "getActiveQueueIndex", "cancelQueueItem")
EXPORTS = {"JNI_OnLoad", "JNI_OnUnload"} | {
    "Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_" + m for m in HOST_METHODS}
LOG_NAME = "CinevoViewerJNI.txt"
STORE_NAME = "CinevoWiz.bin"


def add_jvm_arguments(parser, required=True):
    """--java, --classpath (the host class and NativeProbe) and --libdir (the library's folder)."""
    for option in ("--java", "--classpath", "--libdir"):
        parser.add_argument(option, required=required)


def java_hex(text):
    """A Java string as NativeProbe takes it: hex of its UTF-16 code units (any str, lone
    surrogates included), "-" for null, "=" for empty."""
    if text is None:
        return "-"
    return text.encode("utf-16-be", "surrogatepass").hex() or "="


def _word(value):
    if value is None or isinstance(value, str):
        return java_hex(value)
    if isinstance(value, bool):
        return "1" if value else "0"
    return str(int(value))


class Probe:
    """One JVM running NativeProbe with its own block name, in its own folder.
    own_loader: the host class jar, loaded only at load() through a class
    loader of its own, so that the JVM can unload the library again."""

    def __init__(self, args, block_name, folder, own_loader=None):
        env = dict(os.environ, CINEVO_BLOCK_NAME=block_name, DISPLAY="")
        for name in ("http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"):
            env.pop(name, None)
        options = ["--own-loader", own_loader] if own_loader else []
        self.folder = folder
        self.proc = subprocess.Popen(
            [args.java, "-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Xmx64m",
             "-Djava.library.path=" + args.libdir, "-cp", args.classpath, "NativeProbe", *options],
            cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        first = self.proc.stdout.readline().strip()
        if first != "ready":
            self.proc.kill()
            raise SystemExit("JVM did not start: %r %s" % (first, self.proc.stderr.read()))

    def ask(self, *words):
        """Sends one request; the answer after "ok" (None when there is none)."""
        self.proc.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        check(answer.startswith("ok"), "%s answered %r" % (" ".join(str(w) for w in words[:2]), answer))
        parts = answer.split(" ", 1)
        return parts[1] if len(parts) > 1 else None

    def call(self, method, *args):
        """Calls a native method: None for a void one, the int, or the String (None for null),
        exactly as Java holds it (an unpaired surrogate stays one)."""
        answer = self.ask("call", method, *(_word(a) for a in args))
        if answer is None:
            return None
        kind, value = answer.split(" ", 1)
        if kind == "i":
            return int(value)
        if value in ("-", "="):
            return None if value == "-" else ""
        return bytes.fromhex(value).decode("utf-16-be", "surrogatepass")

    def load(self):
        self.ask("load")

    def unload(self):
        self.ask("unload")

    def quit(self, seconds=60):
        """Ends the JVM, checks that it ended cleanly within `seconds`, and gives the
        seconds it took (None when it had to be killed)."""
        started = time.monotonic()
        self.ask("quit")
        try:
            _, err = self.proc.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            _, err = self.proc.communicate()
            check(False, "the JVM had not ended %d s after quit; killed (stderr %r)" % (seconds, err))
            return None
        took = time.monotonic() - started
        code = self.proc.returncode
        check(code == 0, "JVM exit code %d, stderr %r" % (code, err))
        check(not any(word in err for word in ("SIGSEGV", "terminate", "Exception")), "JVM stderr: %r" % err)
        check(not glob.glob(os.path.join(self.folder, "hs_err_pid*")), "JVM crash report")
        return took

    def threads(self):
        """The names of the JVM's threads."""
        return thread_names(self.proc.pid)


class HttpServer:
    """tests/http/http_test_server.py on 127.0.0.1, ended by stop()."""

    def __init__(self, script, log=None):
        command = [sys.executable, "-u", script] + (["--log", log] if log else [])
        self.proc = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        self.port = int(self.proc.stdout.readline())

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def open_gate(self, name):
        """Lets the rest of /gate/N/name through (see http_test_server.py)."""
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with direct.open(self.url("/open/" + name), timeout=10) as answer:
            answer.read()

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
