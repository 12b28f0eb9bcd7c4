#!/usr/bin/env python3
"""Serves one media file over HTTP on 127.0.0.1, holding its picture back.

A title that opens slowly, in an order the test chooses: every response that
reaches the hold offset sends the bytes before it, then waits until the test
writes a line "release" to this server's stdin; responses that start beyond
it (a player's seek to an index at the end) are answered at once.

The hold offset is given in bytes, or is "mdat": a little way into the media
data of an MP4 file whose index comes first, well ahead of it (ffmpeg's
-moov_size reserves the room), so the title's header (its tracks) arrives
and its first frame does not. (A player that opens without reading frames,
mpv with demuxer-lavf-probe-info=no, then sets its video output up and waits
for the frame.)

Prints "port N" once it listens, "held" the first time a response waits at
the hold offset and "released" once it goes on, each on a line of its own.
Ranges (bytes=A- and bytes=A-B) are served, as a player seeking expects.

    held_back_server.py FILE [--hold mdat|BYTES]
"""
import argparse
import http.server
import os
import re
import socketserver
import sys
import threading

MP4_MEDIA_DATA = b"mdat"
INTO_MEDIA_DATA = 16  # bytes past the box's type: inside the first frame

released = threading.Event()
said_held = threading.Lock()
held_reported = False


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def report_held():
    global held_reported
    with said_held:
        if not held_reported:
            held_reported = True
            say("held")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        size = len(self.server.data)
        start, end = 0, size - 1
        ranged = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        if ranged:
            start = int(ranged.group(1))
            if ranged.group(2):
                end = min(int(ranged.group(2)), size - 1)
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        self.send_response(206 if ranged else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("Content-Length", str(end - start + 1))
        if ranged:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        hold = self.server.hold
        try:
            if start < hold <= end and not released.is_set():
                self.wfile.write(self.server.data[start:hold])
                self.wfile.flush()
                report_held()
                released.wait()
                start = hold
            self.wfile.write(self.server.data[start:end + 1])
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("file")
    parser.add_argument("--hold", default="mdat")
    args = parser.parse_args()
    with open(args.file, "rb") as f:
        data = f.read()
    if args.hold == "mdat":
        media = data.find(MP4_MEDIA_DATA)
        if media < 0:
            sys.exit("no MP4 media data in " + args.file)
        hold = media + len(MP4_MEDIA_DATA) + INTO_MEDIA_DATA
    else:
        hold = int(args.hold)
    server = Server(("127.0.0.1", 0), Handler)
    server.data, server.hold = data, hold
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say("port %d" % server.server_address[1])
    for line in sys.stdin:
        if line.strip() == "release":
            released.set()
            say("released")
    # stdin closed: the test is over.
    released.set()
    server.shutdown()


if __name__ == "__main__":
    main()
