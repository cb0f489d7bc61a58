#!/usr/bin/env python3
"""Writes the browser edition's static directory from its built parts:
    web_site.py STAGE SITE [--node PATH] [--brotli PATH]

STAGE holds what the compiler and the copies wrote (index.html, page.css, page.js, sw.js,
manifest.webmanifest, tolvanes.js, tolvanes.wasm, font.bin, data/*). SITE gets:
- the JavaScript minified with terser (tools/minify_js.js, when node is given);
- every URL the page loads carrying the build's version (?v=, a hash of all the files), so a
  host can let browsers cache those for a year while index.html, sw.js and the manifest are
  checked each time;
- the service worker with that version and the list of files it keeps for offline use;
- the app icons, drawn from the page's own font;
- beside each text file its .gz, and its .br when brotli is given, for a server to send as
  they are (Content-Encoding), where they are smaller than the file."""
import argparse
import gzip
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

ICON_SIZES = (192, 512)
COMPRESSED = ('.html', '.css', '.js', '.wasm', '.bin', '.DAT', '.webmanifest')
# The files the page itself asks for by name (the rest the module asks for through page.js).
STAMPED = ('page.css', 'page.js', 'tolvanes.js', 'tolvanes.wasm', 'font.bin')


def files_under(top):
    out = []
    for d, _, names in os.walk(top):
        for n in names:
            out.append(os.path.relpath(os.path.join(d, n), top).replace(os.sep, '/'))
    return sorted(out)


def png(width, height, rgb_rows):
    """A truecolour PNG from rows of bytes (3 a pixel)."""
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    raw = b''.join(b'\0' + bytes(r) for r in rgb_rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def icon(font, size):
    """The letter T of the font in the screen's yellow on its blue, in whole pixels, inside
    the middle four fifths a round mask keeps."""
    glyph = font[ord('T') * 16:ord('T') * 16 + 16]
    ink = [(r, c) for r in range(16) for c in range(8) if glyph[r] & (0x80 >> c)]
    r0, r1 = min(r for r, _ in ink), max(r for r, _ in ink) + 1
    c0, c1 = min(c for _, c in ink), max(c for _, c in ink) + 1
    h, w = r1 - r0, c1 - c0
    # The ink's diagonal within the safe circle (diameter 0.8 of the icon).
    k = int(0.8 * size / (w * w + h * h) ** 0.5)
    top, left = (size - k * h) // 2, (size - k * w) // 2
    blue, yellow = (0, 0, 170), (255, 255, 85)
    rows = []
    for y in range(size):
        row = bytearray(blue * size)
        gy = (y - top) // k + r0 if y >= top else -1
        if r0 <= gy < r1:
            for c in range(c0, c1):
                if glyph[gy] & (0x80 >> c):
                    x = left + (c - c0) * k
                    row[3 * x:3 * (x + k)] = bytes(yellow * k)
        rows.append(row)
    return png(size, size, rows)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('stage')
    ap.add_argument('site')
    ap.add_argument('--node')
    ap.add_argument('--brotli')
    a = ap.parse_args()

    if os.path.isdir(a.site):
        shutil.rmtree(a.site)
    os.makedirs(a.site)
    for name in files_under(a.stage):
        dst = os.path.join(a.site, name)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if name.endswith('.js') and name != 'sw.js' and a.node:
            subprocess.run([a.node, os.path.join(os.path.dirname(__file__), 'minify_js.js'),
                            os.path.join(a.stage, name), dst], check=True)
        else:
            shutil.copyfile(os.path.join(a.stage, name), dst)

    with open(os.path.join(a.site, 'font.bin'), 'rb') as f:
        font = f.read()
    for size in ICON_SIZES:
        with open(os.path.join(a.site, f'icon-{size}.png'), 'wb') as f:
            f.write(icon(font, size))

    # Over every file, index.html and sw.js as written before their stamps.
    digest = hashlib.sha256()
    for name in files_under(a.site):
        digest.update(name.encode() + b'\0')
        with open(os.path.join(a.site, name), 'rb') as f:
            digest.update(f.read())
    version = digest.hexdigest()[:12]

    index_path = os.path.join(a.site, 'index.html')
    with open(index_path, encoding='utf-8') as f:
        index = f.read()
    for name in STAMPED:
        stamped = index
        for attr in ('src', 'href'):
            stamped = stamped.replace(f'{attr}="{name}"', f'{attr}="{name}?v={version}"')
        if stamped == index:
            sys.exit(f'web_site.py: index.html does not load {name}')
        index = stamped
    with open(index_path, 'w', encoding='utf-8') as f:
        f.write(index)

    # What the service worker keeps: the page as it is first opened, and every file as the
    # page asks for it.
    kept = ['./'] + [n + ('' if n in ('index.html', 'manifest.webmanifest') or n.startswith('icon-') else f'?v={version}')
                     for n in files_under(a.site) if n != 'sw.js']
    sw_path = os.path.join(a.site, 'sw.js')
    with open(sw_path, encoding='utf-8') as f:
        sw = f.read()
    if '@VERSION@' not in sw or '@FILES@' not in sw:
        sys.exit('web_site.py: sw.js lacks @VERSION@ or @FILES@')
    with open(sw_path, 'w', encoding='utf-8') as f:
        f.write(sw.replace('@VERSION@', version).replace('@FILES@', json.dumps(kept)))

    for name in files_under(a.site):
        if not name.endswith(COMPRESSED):
            continue
        path = os.path.join(a.site, name)
        with open(path, 'rb') as f:
            raw = f.read()
        packed = gzip.compress(raw, 9, mtime=0)
        if len(packed) < len(raw):
            with open(path + '.gz', 'wb') as f:
                f.write(packed)
        if a.brotli:
            subprocess.run([a.brotli, '--best', '--force', '--keep', '--output=' + path + '.br', path], check=True)
            if os.path.getsize(path + '.br') >= len(raw):
                os.remove(path + '.br')
    print(f'web_site.py: {a.site} at version {version}')


if __name__ == '__main__':
    main()
