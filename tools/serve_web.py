#!/usr/bin/env python3
"""Serves the browser edition's static directory on localhost as a real host should:
each file's .br or .gz copy when the browser takes that encoding (Content-Encoding, Vary),
URLs that carry the build's version (?v=) cached for a year, the rest (index.html, sw.js,
the manifest) checked on every load.
    serve_web.py SITE PORT [--next-free | --check]
PORT 0 takes any free port. A taken port is an error (status 1), or with --next-free the
next free one of the ten after it, said. --check only tells whether the port is free."""
import argparse
import errno
import http.server
import os
import sys
import urllib.parse

TYPES = {
    '.html': 'text/html; charset=utf-8', '.css': 'text/css; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json', '.png': 'image/png',
    '.bin': 'application/octet-stream', '.DAT': 'application/octet-stream',
}
YEAR = 'public, max-age=31536000, immutable'


class Handler(http.server.BaseHTTPRequestHandler):
    site = '.'
    protocol_version = 'HTTP/1.1'
    # The headers and the body go out as two writes: without this, the body waits for the
    # headers' delayed acknowledgement.
    disable_nagle_algorithm = True

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def answer(self, body):
        url = urllib.parse.urlsplit(self.path)
        name = urllib.parse.unquote(url.path).lstrip('/') or 'index.html'
        root = os.path.realpath(self.site)
        path = os.path.realpath(os.path.join(root, name))
        if not path.startswith(root + os.sep) or not os.path.isfile(path) or path.endswith(('.gz', '.br')):
            self.send_error(404)
            return
        taken = {e.split(';')[0].strip() for e in self.headers.get('Accept-Encoding', '').split(',')}
        encoding, send = None, path
        for enc, ext in (('br', '.br'), ('gzip', '.gz')):
            if enc in taken and os.path.isfile(path + ext):
                encoding, send = enc, path + ext
                break
        versioned = 'v' in urllib.parse.parse_qs(url.query)
        with open(send, 'rb') as f:
            data = f.read()
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(path)[1], 'application/octet-stream'))
        self.send_header('Content-Length', str(len(data)))
        self.send_header('Cache-Control', YEAR if versioned else 'no-cache')
        self.send_header('Vary', 'Accept-Encoding')
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.end_headers()
        if body:
            self.wfile.write(data)

    def log_message(self, fmt, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('site')
    ap.add_argument('port', type=int)
    ap.add_argument('--next-free', action='store_true')
    ap.add_argument('--check', action='store_true')
    a = ap.parse_args()
    Handler.site = a.site
    tries = range(a.port, a.port + 11) if a.next_free and a.port else [a.port]
    server = None
    for port in tries:
        try:
            server = http.server.ThreadingHTTPServer(('127.0.0.1', port), Handler)
            break
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                sys.exit(f'scripts/web: cannot serve on port {port}: {e.strerror}')
    if not server:
        more = ' and the ten after it are' if len(tries) > 1 else ' is'
        sys.exit(f'scripts/web: port {a.port}{more} taken; name a free one: scripts/web PORT')
    if a.check:
        return
    if server.server_address[1] != a.port and a.port:
        print(f'scripts/web: port {a.port} is taken, so port {server.server_address[1]}', flush=True)
    print(f'TOLVANES in the browser: http://127.0.0.1:{server.server_address[1]}/  (Ctrl+C stops the server)',
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
