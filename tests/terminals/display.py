"""An Xvfb display of its own, its screenshots, and the cell grid found in them."""
import os
import signal
import struct
import subprocess

WIDTH, HEIGHT = 1280, 800


class Display:
    """Starts Xvfb on the first free number of the range (another run may hold one)."""

    def __init__(self, numbers, log_path):
        self.proc = None
        for n in numbers:
            if os.path.exists("/tmp/.X%d-lock" % n) or os.path.exists("/tmp/.X11-unix/X%d" % n):
                continue
            # Xvfb writes the number to the pipe once it serves it; it ends at once instead
            # if another server (started at the same moment, say) has the number.
            read_end, write_end = os.pipe()
            log = open(log_path, "ab")
            proc = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "%dx%dx24" % (WIDTH, HEIGHT),
                                     "-nolisten", "tcp", "-noreset", "-displayfd", str(write_end)],
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_end,),
                                    start_new_session=True)
            os.close(write_end)
            with os.fdopen(read_end) as ready:
                said = ready.readline().strip()
            if said == str(n):
                self.proc, self.name = proc, ":%d" % n
                return
            proc.kill()
            proc.wait()
        raise RuntimeError("no free X display among :%d to :%d" % (numbers[0], numbers[-1]))

    def env(self):
        return dict(os.environ, DISPLAY=self.name)

    def key(self, *keys):
        subprocess.check_call(["xdotool", "key", "--clearmodifiers", *keys], env=self.env())

    def grab(self):
        """The whole screen as XWD bytes."""
        return subprocess.check_output(["xwd", "-root", "-silent", "-display", self.name])

    def close(self):
        if self.proc:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class Frame:
    """A screenshot's pixels: rows of bytes_per_line bytes, 3 or 4 bytes a pixel."""

    def __init__(self, xwd):
        fields = struct.unpack(">25I", xwd[:100])
        header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
        bits_per_pixel, self.bytes_per_line, ncolors = fields[11], fields[12], fields[19]
        if fields[2] != 2 or bits_per_pixel not in (24, 32):
            raise RuntimeError("unexpected screenshot format (depth %d, %d bits a pixel)" % (depth, bits_per_pixel))
        self.bpp = bits_per_pixel // 8
        self.width, self.height = width, height
        start = header_size + 12 * ncolors
        # The fourth byte of a pixel is no colour; what draws there differs by how a cell was drawn.
        pixels = bytearray(xwd[start:start + self.bytes_per_line * height])
        if self.bpp == 4:
            pixels[3::4] = bytes(len(pixels) // 4)
        self.pixels = bytes(pixels)
        self.xwd = xwd

    def save_png(self, path):
        subprocess.run(["convert", "xwd:-", "png:" + path], input=self.xwd, check=True)


class Grid:
    """Where the 80x25 cells lie, from two frames: before and with the calibration cells."""

    def __init__(self, before, calibration, rows=25, cols=80):
        xs, ys, count = [], [], 0
        bpl, bpp = before.bytes_per_line, before.bpp
        a, b = before.pixels, calibration.pixels
        for y in range(before.height):
            row_a, row_b = a[y * bpl:(y + 1) * bpl], b[y * bpl:(y + 1) * bpl]
            if row_a == row_b:
                continue
            for x in range(before.width):
                if row_a[bpp * x:bpp * x + 3] != row_b[bpp * x:bpp * x + 3]:
                    xs.append(x)
                    ys.append(y)
                    count += 1
        if not xs:
            raise RuntimeError("calibration: the corner cells did not show")
        x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
        w, h = (x1 - x0 + 1) / cols, (y1 - y0 + 1) / rows
        if w != int(w) or h != int(h) or count != 2 * int(w) * int(h):
            raise RuntimeError("calibration: the corner cells span x %d-%d, y %d-%d with %d pixels; no %dx%d grid"
                               % (x0, x1, y0, y1, count, cols, rows))
        self.x0, self.y0, self.w, self.h = x0, y0, int(w), int(h)
        self.rows, self.cols, self.bpp = rows, cols, before.bpp

    def __str__(self):
        return "%dx%d cells of %dx%d pixels at (%d,%d)" % (self.cols, self.rows, self.w, self.h, self.x0, self.y0)

    def same_as(self, other):
        return (self.x0, self.y0, self.w, self.h) == (other.x0, other.y0, other.w, other.h)

    def cells(self, frame, masked=frozenset()):
        """Each cell's pixels as one bytes object, keyed (row, col), 1-based; masked cells left out."""
        bpl, pix, bpp = frame.bytes_per_line, frame.pixels, self.bpp
        wb = bpp * self.w
        out = {}
        for r in range(1, self.rows + 1):
            top = self.y0 + (r - 1) * self.h
            lines = [pix[(top + i) * bpl:(top + i + 1) * bpl] for i in range(self.h)]
            for c in range(1, self.cols + 1):
                if (r, c) in masked:
                    continue
                left = bpp * (self.x0 + (c - 1) * self.w)
                out[(r, c)] = b"".join(line[left:left + wb] for line in lines)
        return out

    def outside(self, frame, window):
        """The pixels of the window (x0, y0, x1, y1) that no cell covers: scrollbars, borders."""
        bpl, pix, b = frame.bytes_per_line, frame.pixels, self.bpp
        gx1, gy1 = self.x0 + self.cols * self.w, self.y0 + self.rows * self.h
        parts = []
        for y in range(window[1], window[3]):
            line = pix[y * bpl:(y + 1) * bpl]
            if self.y0 <= y < gy1:
                parts.append(line[b * window[0]:b * self.x0] + line[b * gx1:b * window[2]])
            else:
                parts.append(line[b * window[0]:b * window[2]])
        return b"".join(parts)
