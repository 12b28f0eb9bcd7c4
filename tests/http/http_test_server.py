#!/usr/bin/env python3
"""A small HTTP/1.1 server on 127.0.0.1 for the download tests and benchmark.

Prints its port on the first line of stdout once it listens. Paths:
  /file/N           N bytes of the test pattern with Content-Length
  /chunked/N        the same bytes, chunked, without a length
  /missing          404
  /reset/N          announces N bytes, sends half, then resets the connection
  /redirect/N       302 to /file/N
  /redirect-file    302 to file:///etc/hostname
  /loop/K           302 to /loop/K+1, without end
  /stall/N          announces N bytes, sends 1000, then sends nothing more
  /drip/N           N bytes in 1000-byte pieces, one every 20 ms
  /gate/N/NAME      announces N bytes, sends a tenth of them, then the rest
                    once /open/NAME has been asked (a test holds the transfer)
  /open/NAME        opens the gate NAME (before or after its transfer began)
  /data/NAME        the file NAME under --root, sent with sendfile
With --log FILE, one line per request: "path|user agent|cache-control|pragma".
"""
import argparse
import http.server
import os
import socket
import socketserver
import struct
import sys
import threading
import time

BLOCK = 65536
BASE = bytes((7 * j) % 256 for j in range(BLOCK))
SHIFTS = [bytes((b + k) % 256 for b in range(256)) for k in range(256)]
stop = threading.Event()
gates = {}
gates_lock = threading.Lock()


def gate(name):
    with gates_lock:
        return gates.setdefault(name, threading.Event())


def pattern(start, length):
    """Byte i of the pattern is (7 * (i % 65536) + i // 65536) % 256."""
    out = bytearray()
    i = start
    while len(out) < length:
        k, j = divmod(i, BLOCK)
        piece = BASE[j:min(BLOCK, j + length - len(out))]
        out += piece.translate(SHIFTS[k % 256])
        i += len(piece)
    return bytes(out)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "CinevoTestServer"

    def log_message(self, *args):
        pass

    def handle(self):
        try:
            super().handle()
        except OSError:
            pass

    def finish(self):
        try:
            super().finish()
        except OSError:
            pass

    def head(self, status, length=None, extra=()):
        self.send_response(status)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def send_pattern(self, total, sent=0, piece=BLOCK, pause=0.0):
        while sent < total:
            n = min(piece, total - sent)
            self.wfile.write(pattern(sent, n))
            self.wfile.flush()
            sent += n
            if pause:
                time.sleep(pause)

    def do_GET(self):
        if self.server.log_path:
            with open(self.server.log_path, "a") as log:
                log.write("%s|%s|%s|%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                              self.headers.get("Cache-Control", ""),
                                              self.headers.get("Pragma", "")))
        parts = self.path.split("?")[0].split("/")
        kind = parts[1] if len(parts) > 1 else ""
        arg = parts[2] if len(parts) > 2 else ""
        self.name = parts[3] if len(parts) > 3 else ""
        try:
            self.route(kind, arg)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def route(self, kind, arg):
        if kind == "file":
            n = int(arg)
            self.head(200, n)
            self.send_pattern(n)
        elif kind == "chunked":
            n = int(arg)
            self.head(200, None, [("Transfer-Encoding", "chunked")])
            sent, size = 0, 1000
            while sent < n:
                data = pattern(sent, min(size, n - sent))
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                sent += len(data)
                size = size * 3 % 40000 + 1
            self.wfile.write(b"0\r\n\r\n")
        elif kind == "missing":
            body = b"not here\n"
            self.head(404, len(body))
            self.wfile.write(body)
        elif kind == "reset":
            n = int(arg)
            self.head(200, n)
            self.send_pattern(n // 2)
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif kind == "redirect":
            self.head(302, 0, [("Location", "/file/" + arg)])
        elif kind == "redirect-file":
            self.head(302, 0, [("Location", "file:///etc/hostname")])
        elif kind == "loop":
            self.head(302, 0, [("Location", "/loop/%d" % (int(arg) + 1))])
        elif kind == "stall":
            n = int(arg)
            self.head(200, n)
            self.send_pattern(1000)
            stop.wait(60)
            self.close_connection = True
        elif kind == "gate":
            n = int(arg)
            self.head(200, n)
            self.send_pattern(n // 10)
            held = gate(self.name)
            while not held.wait(0.5):
                if stop.is_set():
                    self.close_connection = True
                    return
            self.send_pattern(n, sent=n // 10)
        elif kind == "open":
            gate(arg).set()
            self.head(200, 0)
        elif kind == "drip":
            n = int(arg)
            self.head(200, n)
            self.send_pattern(n, piece=1000, pause=0.02)
        elif kind == "data" and self.server.root:
            path = os.path.join(self.server.root, os.path.basename(arg))
            with open(path, "rb") as f:
                size = os.fstat(f.fileno()).st_size
                self.head(200, size)
                self.wfile.flush()
                self.connection.sendfile(f)
        else:
            self.head(404, 0)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--root")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="speak HTTPS with this certificate")
    args = parser.parse_args()
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    server.log_path = args.log
    server.root = args.root
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    finally:
        stop.set()


if __name__ == "__main__":
    sys.exit(main())
