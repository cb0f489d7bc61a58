#!/usr/bin/env python3
"""What runs inside the real terminal, in two modes; matrix.py drives both with key presses.

run STATE DATA_DIR PROGRAM: records the terminal's environment, shows the calibration
    frame, then runs the program in the data directory, records its exit status and stays,
    so that the terminal keeps what the program left.
paint STATE CELLS...: shows the calibration frame, then paints each cells file in turn,
    with a blank screen between them, one step a key.

The calibration frame: the cursor hidden, a key; the top-left and bottom-right cells in a
red background, a key; both blank again, a key. The driver finds the cell grid from it.
Every expected screen is painted in the plainest way a terminal knows: each cell by an
absolute move, a full SGR and its glyph; no erase, no repeat, no scrolling, no insert.
"""
import os
import subprocess
import sys
import termios
import time
import tty

ROWS, COLS = 25, 80
CURSOR_PAUSE = 0.3     # seconds: longer than any terminal here waits before it repaints
out = sys.stdout.buffer


def write(data):
    out.write(data.encode("utf-8"))
    out.flush()


def wait_key():
    """Reads one key press (all its bytes) with the terminal in raw mode."""
    fd = sys.stdin.fileno()
    saved = termios.tcgetattr(fd)
    try:
        tty.setraw(fd)
        os.read(fd, 64)
    finally:
        termios.tcsetattr(fd, termios.TCSADRAIN, saved)


def mark(state, name):
    with open(os.path.join(state, name), "w") as f:
        f.write(str(time.time()))


def calibrate(state):
    write("\x1b[?25l")
    mark(state, "hidden")
    wait_key()
    write("\x1b[0;41m\x1b[1;1H \x1b[%d;%dH \x1b[0m" % (ROWS, COLS))
    mark(state, "calibration")
    wait_key()
    write("\x1b[0m\x1b[1;1H \x1b[%d;%dH \x1b[1;1H" % (ROWS, COLS))
    mark(state, "blank")
    wait_key()


def colour(spec, base):
    """SGR parameters of a cells file's colour (base 30 for the foreground, 40 for the back)."""
    if spec == "d":
        return []
    if spec.startswith("i"):
        n = int(spec[1:])
        if n < 8:
            return [str(base + n)]
        if n < 16:
            return [str(base + 60 + n - 8)]
        return [str(base + 8), "5", str(n)]
    r, g, b = (int(spec[i:i + 2], 16) for i in (1, 3, 5))
    return [str(base + 8), "2", str(r), str(g), str(b)]


def paint_cells(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    _, row, col, visible, shape = lines[0].split()
    parts = ["\x1b[?25l"]
    for line in lines[1:]:
        if not line:
            continue
        r, c, fg, bg, flags, glyph = line.split(" ", 5)
        sgr = ["0"]
        sgr += ["1"] if "b" in flags else []
        sgr += ["4"] if "u" in flags else []
        sgr += ["5"] if "k" in flags else []
        sgr += ["7"] if "r" in flags else []
        sgr += colour(fg, 30) + colour(bg, 40)
        parts.append("\x1b[%s;%sH\x1b[%sm%s" % (r, c, ";".join(sgr), glyph))
    write("".join(parts) + "\x1b[0m")
    # The cursor comes in a repaint of its own, as a program's last move or the shell's prompt
    # does: Konsole outlines its block cursor with or without anti-aliasing depending on
    # whether line-drawing glyphs were painted before it in the same repaint.
    time.sleep(CURSOR_PAUSE)
    # The cursor's shape only where the program chose one: a terminal's own may differ from
    # what it takes for "its own" (xterm's 0 is a blinking block).
    cursor = ("\x1b[%s q" % shape if int(shape) >= 0 else "") + "\x1b[%s;%sH" % (row, col)
    if visible == "1":
        cursor += "\x1b[?25h"
    write(cursor)


def blank_all():
    write("\x1b[?25l\x1b[0m" + "".join("\x1b[%d;1H%s" % (r, " " * COLS) for r in range(1, ROWS + 1)) + "\x1b[1;1H")


def run(state, data_dir, program):
    with open(os.path.join(state, "env"), "wb") as f:
        f.write(b"\0".join(k.encode() + b"=" + v.encode() for k, v in os.environ.items()))
    calibrate(state)
    write("\x1b[?25h")
    status = subprocess.call(program, cwd=data_dir)
    mark(state, "exit-%d" % status)
    while True:
        time.sleep(3600)


def paint(state, cells):
    calibrate(state)
    for i, path in enumerate(cells):
        paint_cells(path)
        mark(state, "painted-%d" % i)
        wait_key()
        blank_all()
        mark(state, "blanked-%d" % i)
        wait_key()
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    if len(sys.argv) >= 5 and sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif len(sys.argv) >= 3 and sys.argv[1] == "paint":
        paint(sys.argv[2], sys.argv[3:])
    else:
        sys.exit("usage: in_terminal.py run STATE DATA_DIR PROGRAM... | paint STATE CELLS...")
