#!/usr/bin/env python3
"""Draws a captured screen (a .cells file from screenshot_capture) as a PNG, 8x16 pixels
a cell, in VGA console fonts: render_screen.py IN.cells OUT.png FONT.psf.gz...

Uses the standard library alone. Block and shade characters are drawn as the VGA
character ROM draws them, so that they join; every other glyph comes from the first font
that has it, and a glyph that no font has is an error rather than a wrong picture. Blinking cells are drawn
in their visible phase; a visible cursor is the VGA underline in the cell's colour.
"""
import gzip
import struct
import sys
import zlib

CELL_W, CELL_H = 8, 16


def load_psf(path):
    """The glyph bitmaps of a PSF1 or PSF2 font, by Unicode character: rows of bit masks."""
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    glyphs = {}
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, _, header, flags, count, size, height, width = struct.unpack("<8I", data[:32])
        if (width, height) != (CELL_W, CELL_H) or not flags & 1:
            sys.exit("render_screen: %s is not an 8x16 font with a Unicode table" % path)
        table = data[header + count * size:]
        for index, entry in enumerate(table.split(b"\xff")[:count]):
            bitmap = data[header + index * size: header + (index + 1) * size]
            for ch in entry.split(b"\xfe")[0].decode("utf-8"):
                glyphs.setdefault(ch, list(bitmap))
    elif data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        if height != CELL_H or not mode & 2:
            sys.exit("render_screen: %s is not an 8x16 font with a Unicode table" % path)
        table, index, i = data[4 + count * height:], 0, 0
        while index < count and i + 1 < len(table):
            (value,) = struct.unpack("<H", table[i:i + 2])
            i += 2
            if value == 0xFFFF:
                index += 1
            elif value != 0xFFFE:
                glyphs.setdefault(chr(value), list(data[4 + index * height: 4 + (index + 1) * height]))
    else:
        sys.exit("render_screen: %s is not a PSF font" % path)
    return glyphs


def repeat(*rows):
    return [rows[i % len(rows)] for i in range(CELL_H)]


# The block and shade characters of code page 437, as the VGA ROM has them.
DRAWN = {
    "█": repeat(0xFF),
    "▀": [0xFF] * 8 + [0x00] * 8,
    "▄": [0x00] * 8 + [0xFF] * 8,
    "▌": repeat(0xF0),
    "▐": repeat(0x0F),
    "░": repeat(0x22, 0x88),
    "▒": repeat(0x55, 0xAA),
    "▓": repeat(0xDD, 0x77),
}


def read_cells(path):
    cursor, cells = None, {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("cursor "):
                _, row, col, visible = line.split(" ")
                cursor = (int(row), int(col)) if visible == "1" else None
                continue
            row, col, fg, bg, blink, glyph = line.split(" ", 5)
            cells[(int(row), int(col))] = (bytes.fromhex(fg), bytes.fromhex(bg), glyph or " ")
    return cursor, cells


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def render(cells_path, png_path, fonts):
    glyphs = {}
    for font in reversed(fonts):
        glyphs.update(load_psf(font))
    cursor, cells = read_cells(cells_path)
    rows_n = max(r for r, _ in cells)
    cols_n = max(c for _, c in cells)
    missing = sorted({g for _, _, g in cells.values() if g != " " and g not in DRAWN and g not in glyphs})
    if missing:
        sys.exit("render_screen: the font has no glyph for %s" % " ".join("U+%04X" % ord(g) for g in missing))
    width, height = cols_n * CELL_W, rows_n * CELL_H
    pixels = [bytearray(width * 3) for _ in range(height)]
    for (row, col), (fg, bg, glyph) in cells.items():
        bitmap = [0] * CELL_H if glyph == " " else DRAWN.get(glyph) or glyphs[glyph]
        if cursor == (row, col):
            bitmap = bitmap[:14] + [0xFF, 0xFF]
        y0, x0 = (row - 1) * CELL_H, (col - 1) * CELL_W * 3
        for y in range(CELL_H):
            bits, line = bitmap[y], pixels[y0 + y]
            for x in range(CELL_W):
                line[x0 + 3 * x: x0 + 3 * x + 3] = fg if bits & (0x80 >> x) else bg
    write_png(png_path, width, height, pixels)


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit("usage: render_screen.py IN.cells OUT.png FONT.psf.gz...")
    render(sys.argv[1], sys.argv[2], sys.argv[3:])
