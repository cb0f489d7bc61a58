#!/usr/bin/env python3
"""Writes the 256 glyphs of an 8x16 bitmap font in PCF form (gzipped or not), indexed by
code, as 4096 bytes: 16 rows a glyph, top row first, the leftmost pixel in the high bit.

The font must be encoded by code page 437 (as Debian's xfonts-terminus-dos *_ibm437 are),
so that code N is glyph N and no character table is needed here. A code the font lacks
can be filled from an 8x16 PSF console font by the Unicode character given for it, and a
code can be made blank (as code 0 is on a PC, where some fonts draw a box):
    pcf_glyphs.py FONT.pcf.gz OUT [--fill CODE:U+XXXX:FONT.psf.gz]... [--blank CODE]..."""
import gzip
import struct
import sys

PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS, PCF_BDF_ACCELERATORS = 4, 8, 32, 256
PCF_ACCELERATORS = 2
PCF_COMPRESSED_METRICS = 0x100
WIDTH, HEIGHT = 8, 16


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.format, = struct.unpack_from('<I', data, offset)
        self.big = bool(self.format & 4)
        self.pos = offset + 4

    def take(self, fmt):
        fmt = ('>' if self.big else '<') + fmt
        values = struct.unpack_from(fmt, self.data, self.pos)
        self.pos += struct.calcsize(fmt)
        return values if len(values) > 1 else values[0]


def tables(data):
    if data[:4] != b'\x01fcp':
        sys.exit('not a PCF font')
    count, = struct.unpack_from('<I', data, 4)
    found = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from('<4I', data, 8 + 16 * i)
        found[kind] = offset
    return found


def read(path):
    raw = open(path, 'rb').read()
    return gzip.decompress(raw) if raw[:2] == b'\x1f\x8b' else raw


def psf_glyph(path, wanted):
    """The 16 rows of the glyph a PSF (1 or 2) font maps to a Unicode character."""
    data = read(path)
    if data[:2] == b'\x36\x04':
        mode, height = data[2], data[3]
        count, size, header, width = (512 if mode & 1 else 256), height, 4, 8
        has_table = bool(mode & 6)
    elif data[:4] == b'\x72\xb5\x4a\x86':
        _, _, header, flags, count, size, height, width = struct.unpack_from('<8I', data, 0)
        has_table = bool(flags & 1)
    else:
        sys.exit(f'{path}: not a PSF font')
    if (width, height) != (WIDTH, HEIGHT) or not has_table:
        sys.exit(f'{path}: not an 8x16 font with a Unicode table')
    pos, glyph = header + count * size, 0
    while glyph < count and pos < len(data):
        if data[:2] == b'\x36\x04':
            u, = struct.unpack_from('<H', data, pos)
            pos += 2
            end, skip = u == 0xFFFF, u == 0xFFFE
        else:
            b = data[pos]
            end, skip = b == 0xFF, b == 0xFE
            if not end and not skip:
                n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                u = ord(data[pos:pos + n].decode('utf-8'))
                pos += n - 1
            pos += 1
        if end:
            glyph += 1
        elif not skip and u == wanted:
            return data[header + glyph * size: header + glyph * size + HEIGHT]
    sys.exit(f'{path}: no glyph for U+{wanted:04X}')


def main():
    args = sys.argv[1:]
    fills = []
    while '--fill' in args:
        i = args.index('--fill')
        code, uni, path = args[i + 1].split(':', 2)
        fills.append((int(code), int(uni[2:], 16), path))
        del args[i:i + 2]
    blanks = []
    while '--blank' in args:
        i = args.index('--blank')
        blanks.append(int(args[i + 1]))
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit('usage: pcf_glyphs.py FONT.pcf[.gz] OUT [--fill CODE:U+XXXX:FONT.psf.gz]... [--blank CODE]...')
    data = read(args[0])
    found = tables(data)

    acc = Table(data, found.get(PCF_BDF_ACCELERATORS, found.get(PCF_ACCELERATORS)))
    acc.take('8B')
    font_ascent, font_descent = acc.take('ii')
    if font_ascent + font_descent != HEIGHT:
        sys.exit(f'the font is {font_ascent + font_descent} pixels high, not {HEIGHT}')

    m = Table(data, found[PCF_METRICS])
    metrics = []
    if m.format & PCF_COMPRESSED_METRICS:
        for _ in range(m.take('H')):
            lsb, rsb, width, ascent, descent = (v - 0x80 for v in m.take('5B'))
            metrics.append((lsb, rsb, ascent, descent))
    else:
        for _ in range(m.take('I')):
            lsb, rsb, width, ascent, descent, _attr = m.take('5hH')
            metrics.append((lsb, rsb, ascent, descent))

    b = Table(data, found[PCF_BITMAPS])
    glyph_count = b.take('I')
    offsets = [b.take('I') for _ in range(glyph_count)]
    b.take('4I')
    bitmaps = b.pos
    pad = 1 << (b.format & 3)
    msb_bit_first = bool(b.format & 8)

    e = Table(data, found[PCF_BDF_ENCODINGS])
    min2, max2, min1, max1, _default = e.take('5H')
    if min1 != 0 or max1 != 0:
        sys.exit('a two-byte encoding is not code page 437')
    index = {}
    for code in range(min2, max2 + 1):
        g = e.take('H')
        if g != 0xFFFF:
            index[code] = g

    out = bytearray(256 * HEIGHT)
    filled = {code: (uni, path) for code, uni, path in fills}
    for code in range(256):
        if code in blanks:
            continue
        if code in filled and code not in index:
            out[code * HEIGHT:(code + 1) * HEIGHT] = psf_glyph(filled[code][1], filled[code][0])
            continue
        if code not in index:
            sys.exit(f'the font has no glyph for code {code}')
        g = index[code]
        lsb, rsb, ascent, descent = metrics[g]
        stride = ((rsb - lsb + 7) // 8 + pad - 1) // pad * pad
        for y in range(ascent + descent):
            top = font_ascent - ascent + y
            if not 0 <= top < HEIGHT:
                continue
            row = data[bitmaps + offsets[g] + y * stride: bitmaps + offsets[g] + (y + 1) * stride]
            for x in range(rsb - lsb):
                byte = row[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msb_bit_first else (byte >> (x % 8)) & 1
                px = lsb + x
                if bit and 0 <= px < WIDTH:
                    out[code * HEIGHT + top] |= 0x80 >> px
    open(args[1], 'wb').write(out)


if __name__ == '__main__':
    main()
