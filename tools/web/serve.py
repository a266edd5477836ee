#!/usr/bin/env python3
"""Serves the web build (build-web/) as a web server would: the right MIME types (application/wasm
for the WebAssembly, so browsers compile it while it downloads), gzip for clients that accept it,
and no caching (a rebuilt game is picked up on reload).

    tools/web/serve.py --root build-web --port 8080 --bind 127.0.0.1

--bind 0.0.0.0 lets a phone on the same network open http://<this machine's address>:PORT/.
"""
import argparse
import gzip
import http.server
import os
import socketserver
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".png": "image/png",
    ".css": "text/css; charset=utf-8",
}
# Compressed bodies by path, kept while the file's size and time are unchanged.
_cache = {}
_cache_lock = threading.Lock()


def compressed(path, stat):
    key = (path, stat.st_size, stat.st_mtime_ns)
    with _cache_lock:
        if key in _cache:
            return _cache[key]
    with open(path, "rb") as f:
        body = gzip.compress(f.read(), compresslevel=6)
    with _cache_lock:
        for old in [k for k in _cache if k[0] == path]:
            del _cache[old]
        _cache[key] = body
    return body


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    quiet = False

    def do_HEAD(self):
        self.serve(head=True)

    def do_GET(self):
        self.serve(head=False)

    def serve(self, head):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        if path.endswith("/"):
            path += "index.html"
        # Only files under the root, never a way out of it.
        rel = os.path.normpath(path.lstrip("/"))
        full = os.path.realpath(os.path.join(self.root, rel))
        if rel.startswith("..") or not (full == self.root or full.startswith(self.root + os.sep)) or not os.path.isfile(full):
            self.send_error(404, "Not found")
            return
        stat = os.stat(full)
        kind = TYPES.get(os.path.splitext(full)[1], "application/octet-stream")
        gz = "gzip" in self.headers.get("Accept-Encoding", "")
        if gz:
            body = compressed(full, stat)
        else:
            with open(full, "rb") as f:
                body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        if gz:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "no-cache")
        self.end_headers()
        if not head:
            self.wfile.write(body)

    def log_message(self, fmt, *args):
        if not self.quiet:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--root", default="build-web", help="the folder to serve (default build-web)")
    p.add_argument("--port", type=int, default=8080, help="the port (default 8080; 0 picks a free one)")
    p.add_argument("--bind", default="127.0.0.1", help="the address to listen on (default 127.0.0.1)")
    p.add_argument("--quiet", action="store_true", help="no line per request")
    a = p.parse_args()
    root = os.path.realpath(a.root)
    if not os.path.isfile(os.path.join(root, "index.html")):
        sys.exit("serve-web: %s has no index.html: run make web first" % a.root)
    Handler.root = root
    Handler.quiet = a.quiet
    try:
        server = Server((a.bind, a.port), Handler)
    except OSError as e:
        sys.exit("serve-web: cannot listen on %s:%d: %s" % (a.bind, a.port, e.strerror))
    host, port = server.server_address[:2]
    print("serving %s on http://%s:%d/" % (a.root, host, port), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
