#!/usr/bin/env python3
"""The library's log stays bounded inside a host that polls for months: a
real JVM calls getQueueBytesLoaded (one log line each, as a host polls a
download's progress) until the log has passed its 10 MiB twice. The log
turns over to "CinevoViewerJNI.txt.1", one old file is kept, and every line
keeps its text and its stamp.

  jni_log_test.py --java J --classpath CP --libdir D
"""
import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from jvm_probe import LOG_NAME, Probe, add_jvm_arguments  # noqa: E402
from peer import Log, check, finish, remove_block, say  # noqa: E402

LIMIT = 10 * 1024 * 1024
POLL_LINE = "GetBytesLoaded 0  0"
BATCH = 50000


def main():
    parser = argparse.ArgumentParser()
    add_jvm_arguments(parser)
    args = parser.parse_args()
    name = "/cv_jvm_log_%d" % os.getpid()
    with tempfile.TemporaryDirectory() as folder:
        log_path = os.path.join(folder, LOG_NAME)
        old_path = log_path + ".1"
        probe = Probe(args, name, folder)
        try:
            polls, turn_overs, first_old = 0, 0, None
            # Each turn-over replaces the old file: its first line tells them apart.
            while turn_overs < 2 and polls < 40 * BATCH:
                check(probe.ask("repeat", BATCH, "getQueueBytesLoaded", 0) == "i 0", "getQueueBytesLoaded 0")
                polls += BATCH
                if os.path.exists(old_path):
                    with open(old_path, "rb") as f:
                        head = f.readline()
                    if head != first_old:
                        first_old = head
                        turn_overs += 1
                        say("turn-over %d after %d polls" % (turn_overs, polls))
                for path in (log_path, old_path):
                    size = os.path.getsize(path) if os.path.exists(path) else 0
                    check(size <= LIMIT, "%s holds %d bytes, over the limit" % (os.path.basename(path), size))
            check(turn_overs == 2, "the log turned over %d times in %d polls" % (turn_overs, polls))
            check(sorted(os.listdir(folder)) == [LOG_NAME, LOG_NAME + ".1"],
                  "the log and one old file: %s" % sorted(os.listdir(folder)))
            for path in (log_path, old_path):
                texts = Log(path).texts(strict=True)
                check(texts and set(texts) == {POLL_LINE}, "%s: only whole poll lines (%d lines, kinds %s)"
                      % (os.path.basename(path), len(texts), sorted(set(texts))[:3]))
            probe.quit()
        finally:
            if probe.proc.poll() is None:
                probe.proc.kill()
            remove_block(name)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
