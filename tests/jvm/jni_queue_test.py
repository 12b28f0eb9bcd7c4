#!/usr/bin/env python3
"""The download-queue methods of the real libCinevoViewerJNI.so in a real JVM.

A JVM runs NativeProbe; the files come from tests/http/http_test_server.py on
127.0.0.1. Checks the answers, the downloaded bytes and the log lines, and
that the JVM ends promptly while a fetch is stalled.

  jni_queue_test.py --java J --classpath CP --libdir D --server S
"""
import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import LOG_NAME, HttpServer, Probe, add_jvm_arguments  # noqa: E402
from peer import Log, check, finish, in_order, remove_block, say, shm_path, wait_until  # noqa: E402

IDLE = 20  # getActiveQueueIndex when no download runs


def pattern(length):
    return bytes((7 * (i % 65536) + i // 65536) % 256 for i in range(length))


def idle(probe):
    return wait_until(lambda: probe.call("getActiveQueueIndex") == IDLE and probe.call("getQueueId", 0) == 0,
                      seconds=30, step=0.01)


def log_texts(folder):
    return Log(os.path.join(folder, LOG_NAME)).texts(encoding="utf-8")


def main():
    parser = argparse.ArgumentParser()
    add_jvm_arguments(parser)
    parser.add_argument("--server", required=True)
    args = parser.parse_args()
    name = "/cv_jvm_queue_%d" % os.getpid()
    with tempfile.TemporaryDirectory() as folder:
        server = HttpServer(args.server, log=os.path.join(folder, "requests.txt"))
        try:
            probe = Probe(args, name, folder)
            # Idle, and indices outside the table.
            check(probe.call("getActiveQueueIndex") == IDLE, "active index when idle")
            check(probe.call("getQueueBytesLoaded", 0) == 0, "progress of a free slot")
            for index in (-1, 20, 2147483647, -2147483648):
                check(probe.call("getQueueId", index) == 0, "id of slot %d" % index)
                check(probe.call("getQueueBytesLoaded", index) == 0, "progress of slot %d" % index)
                probe.call("cancelQueueItem", index)

            # One file, its duplicate, an id that is no number, nulls.
            url = server.url("/file/200000")
            dest = os.path.join(folder, "fetched \u00fc.bin")
            check(probe.call("QueueForDownload", url, "42", dest) == 1, "first add")
            check(probe.call("QueueForDownload", url, "42", dest) == 0, "duplicate id")
            check(probe.call("QueueForDownload", url, "abc", dest) == 0, "id that is not a number")
            check(probe.call("QueueForDownload", None, None, None) == 0, "null texts")
            check(idle(probe), "queue idle after the fetch")
            check(probe.call("getQueueBytesLoaded", 0) == 100, "progress of the finished slot")
            with open(dest, "rb") as f:
                check(f.read() == pattern(200000), "downloaded bytes")

            # A cancelled transfer leaves no destination. The server holds the
            # transfer at a tenth until the cancel is in; the rest then comes at once.
            cancelled = os.path.join(folder, "cancelled")
            cancelled_url = server.url("/gate/300000/cancel")
            check(probe.call("QueueForDownload", cancelled_url, "7", cancelled) == 1, "add the held file")
            check(wait_until(lambda: probe.call("getQueueBytesLoaded", 0) >= 10, 30), "held file under way")
            probe.call("cancelQueueItem", probe.call("getActiveQueueIndex"))
            server.open_gate("cancel")
            check(idle(probe), "queue idle after the cancel")
            check(not os.path.exists(cancelled), "no destination after a cancel")

            # A URL longer than its 512-byte buffer is cut at 511 bytes.
            long_url = server.url("/file/10?") + "q" * 600
            check(probe.call("QueueForDownload", long_url, "8", os.path.join(folder, "long")) == 1, "add the long URL")
            check(idle(probe), "queue idle after the long URL")

            # The JVM ends promptly while a fetch is stalled: the server holds the
            # transfer until the JVM has ended. A JVM that waited for the fetch
            # would wait at least for curl's 30 s low-speed limit.
            stalled_url = server.url("/gate/100000/exit")
            stalled = os.path.join(folder, "stalled")
            check(probe.call("QueueForDownload", stalled_url, "9", stalled) == 1, "add the held file")
            check(wait_until(lambda: probe.call("getQueueBytesLoaded", 0) == 10, 30), "held file under way")
            took = probe.quit(seconds=20)
            if took is not None:
                say("the JVM ended %.2f s after quit during a held fetch" % took)
            server.open_gate("exit")

            texts = log_texts(folder)
            check(in_order(texts, [
                "GetBytesLoaded 0  0",
                "AddDownloadItem - %s - 42 - %s" % (url, dest),
                "Adding entry 0) 42 - %s - %s" % (dest, url),
                "Not added, already in queue...",
                "AddDownloadItem - %s - abc - %s" % (url, dest),
                "Not added, already in queue...",
                "AddDownloadItem -  -  - ",
                "Not added, already in queue...",
                "GetBytesLoaded 200000  200000  100",
                "Recieved command to cancel file download...",
                "Download Failed for 0) 7 - %s" % cancelled,
                "AddDownloadItem - %s - 8 - %s" % (long_url[:511], os.path.join(folder, "long")),
                "Download succedded for 0) 8 - %s" % os.path.join(folder, "long"),
                "Adding entry 0) 9 - %s - %s" % (stalled, stalled_url),
            ]), "log lines:\n  " + "\n  ".join(texts))
            # The worker's own lines interleave with the host's adds (the fetch
            # may end before or after them): only their order among themselves
            # is fixed, and that they end before the host saw the queue idle.
            check(in_order(texts, [
                "DLT Starting 0) 42 - %s" % dest,
                "File size to read: 200000 bytes",
                "Download succedded for 0) 42 - %s" % dest,
                "GetBytesLoaded 200000  200000  100",
            ]), "the worker's lines of the first fetch")
            check(not os.path.exists(stalled), "no destination after the stop")
        finally:
            server.stop()
            remove_block(shm_path(name))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
