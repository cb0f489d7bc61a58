#!/usr/bin/env python3
"""One real terminal of the matrix: the program's scripted session in it, against the same
terminal painting the expected cells naively, compared cell by cell in screenshots.

  matrix.py --terminal NAME --program TOLVANES --data DIR --expect TERMINAL_EXPECT --out DIR
            [--known-to-differ] [--displays 50-69]

Two runs of the terminal on an Xvfb display of its own:
1. the program, with the keys typed as real key events; in step with it, terminal_expect
   runs the program under libvterm with the environment the terminal gave it, types the
   same keys and writes each settled screen's cells;
2. in_terminal.py paint, showing those cells one screen at a time in the plainest way.
Each settled screen is watched for a while in both runs (blink has two phases, and each
phase must be there in both); a cell differs when the pictures it showed differ. The
header's clock is not compared. Exit status: 0 all screens alike, 1 some differ or the run
failed, 77 a tool or the terminal is missing. With --known-to-differ, differences are
printed and the status is 0, and a terminal that now matches fails, to be taken off the list.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

from display import HEIGHT, WIDTH, Display, Frame, Grid
from session import EXIT_STEP, KEY_BYTES, MASKED, STEPS
from terminals import TERMINALS, command

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = ["Xvfb", "xdotool", "xwd", "convert", "python3"]
START_LIMIT = 60        # seconds for the terminal to start (GNOME Terminal starts its server)
SETTLE_LIMIT = 8        # seconds for a screen to settle once the libvterm run has
TITLE_LIMIT = 30        # seconds for the first screen: a terminal may hold the program back
BLINK_WINDOW = 2.6      # seconds a screen with blink or a cursor is watched: a whole cycle
STEADY_WINDOW = 0.6
FRAME_GAP = 0.08

FONTCONFIG = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <match target="font"><edit name="antialias" mode="assign"><bool>false</bool></edit></match>
</fontconfig>
"""


class Failure(Exception):
    pass


RESULT = []  # what was printed, for result.txt


def log(name, text):
    RESULT.append("%s: %s" % (name, text))
    print(RESULT[-1], flush=True)


class Terminal:
    """One run of the terminal, its own process group, and the state its command reports."""

    def __init__(self, name, display, home, state, cmd, log_path):
        self.name, self.display, self.state = name, display, state
        os.makedirs(state, exist_ok=True)
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": home, "DISPLAY": display.name, "LANG": "C.UTF-8",
               "USER": "root" if os.getuid() == 0 else os.environ.get("USER", "user"),
               "XDG_RUNTIME_DIR": os.path.join(home, "runtime")}
        for keep in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if keep in os.environ:
                env[keep] = os.environ[keep]
        env.update(TERMINALS[name].get("env", {}))
        self.log = open(log_path, "ab")
        self.proc = subprocess.Popen(command(name, cmd), env=env, cwd=home, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=self.log, start_new_session=True)

    def wait_state(self, prefix, limit):
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            for entry in os.listdir(self.state):
                if entry.startswith(prefix):
                    return entry
            if self.proc.poll() is not None:
                raise Failure("the terminal ended (status %d) before its command reported %s; see %s"
                              % (self.proc.returncode, prefix, self.log.name))
            time.sleep(0.05)
        raise Failure("the command in the terminal did not report %s within %d s" % (prefix, limit))

    def close(self):
        for sig in (15, 9):
            try:
                os.killpg(self.proc.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.proc.wait(3)
                break
            except subprocess.TimeoutExpired:
                continue
        self.log.close()


class Watcher:
    """Screenshots of one display, as cells once the grid is known."""

    def __init__(self, display):
        self.display, self.grid = display, None
        self.last_frame, self.last_cells = None, None

    def use_grid(self, grid):
        self.grid, self.last_frame, self.last_cells = grid, None, None

    def frame(self):
        f = Frame(self.display.grab())
        if self.last_frame is not None and f.pixels == self.last_frame.pixels:
            return self.last_frame, self.last_cells
        cells = None
        if self.grid:
            cells = {k: hash(v) for k, v in self.grid.cells(f, MASKED).items()}
        self.last_frame, self.last_cells = f, cells
        return f, cells

    def stable(self, limit, accept=lambda cells: True):
        """The first frame seen three times running (by cells, or by pixels before the grid)
        that accept() takes; (frame, cells, settled)."""
        deadline = time.monotonic() + limit
        same, prev = 0, None
        while True:
            f, cells = self.frame()
            now = (cells if self.grid else f.pixels)
            same = same + 1 if now == prev and accept(cells if self.grid else f) else 0
            prev = now
            if same >= 2:
                return f, cells, True
            if time.monotonic() > deadline:
                return f, cells, False
            time.sleep(FRAME_GAP)

    def watch(self, seconds, first):
        """Every picture each cell shows during the window, starting with the frame given."""
        seen = {k: {v} for k, v in first.items()}
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            time.sleep(FRAME_GAP)
            _, cells = self.frame()
            for k, v in cells.items():
                seen[k].add(v)
        return seen


def calibrate(term, watcher, out_png):
    """Runs the calibration frame; the grid, and the blank screen's cells."""
    term.wait_state("hidden", START_LIMIT)
    before, _, ok = watcher.stable(START_LIMIT)
    if not ok:
        raise Failure("the terminal's first screen never settled")
    watcher.display.key("space")
    term.wait_state("calibration", 10)
    calib, _, ok = watcher.stable(10, accept=lambda f: f.pixels != before.pixels)
    if not ok:
        raise Failure("the calibration cells never showed")
    calib.save_png(out_png)
    grid = Grid(before, calib)
    watcher.use_grid(grid)
    blank = {k: hash(v) for k, v in grid.cells(before, MASKED).items()}
    watcher.display.key("space")
    term.wait_state("blank", 10)
    _, _, ok = watcher.stable(10, accept=lambda cells: cells == blank)
    if not ok:
        raise Failure("the calibration cells were not blanked")
    return grid, blank


class Cells:
    """What a cells file says of a screen: the cursor and the blinking cells."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="utf-8") as f:
            self.lines = f.read().split("\n")
        _, row, col, visible, shape = self.lines[0].split()
        self.cursor_visible, self.shape = visible == "1", int(shape)
        self.blinking = {(int(r), int(c)) for r, c, _, _, flags, _ in
                         (line.split(" ", 5) for line in self.lines[1:] if line) if "k" in flags}

    def watch_seconds(self):
        # A cursor that may blink (the terminal's own shape, or a blinking one) is watched
        # for a whole cycle; blinking cells need not be (see compare()).
        return BLINK_WINDOW if self.cursor_visible and self.shape in (-1, 0, 1, 3, 5) else STEADY_WINDOW

    def phases(self):
        """Two more cells files beside this one: the blinking cells steady, and blank."""
        on, off = [self.lines[0]], [self.lines[0]]
        for line in self.lines[1:]:
            if not line:
                continue
            r, c, fg, bg, flags, glyph = line.split(" ", 5)
            if "k" in flags:
                flags = flags.replace("k", "") or "-"
                on.append(" ".join((r, c, fg, bg, flags, glyph)))
                off.append(" ".join((r, c, fg, bg, flags, " ")))
            else:
                on.append(line)
                off.append(line)
        paths = []
        for variant, lines in (("on", on), ("off", off)):
            paths.append(self.path.replace(".cells", ".%s.cells" % variant))
            with open(paths[-1], "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
        return paths


def run_program(name, display, args, work, home):
    """The program's session in the terminal, in step with the libvterm run. Returns the grid,
    each screen's cell pictures, the cells files' directory and figures."""
    state, cells_dir = os.path.join(work, "state-program"), os.path.join(work, "expected-cells")
    os.makedirs(cells_dir, exist_ok=True)
    shots = os.path.join(work, "program")
    os.makedirs(shots, exist_ok=True)
    cmd = ["python3", os.path.join(HERE, "in_terminal.py"), "run", state, args.data, args.program]
    term = Terminal(name, display, home, state, cmd, os.path.join(work, "terminal-program.log"))
    helper = None
    try:
        watcher = Watcher(display)
        grid, blank = calibrate(term, watcher, os.path.join(shots, "calibration.png"))
        env = dict(item.split("=", 1) for item in open(os.path.join(state, "env"), encoding="utf-8").read().split("\0")
                   if "=" in item)
        want = TERMINALS[name]["term"]
        if env.get("TERM") != want:
            raise Failure("the terminal set TERM=%s, not %s" % (env.get("TERM"), want))
        helper_log = open(os.path.join(work, "expect.log"), "ab")
        helper = subprocess.Popen([args.expect, args.program, args.data, cells_dir, os.path.join(state, "env")],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=helper_log, text=True)
        started = time.monotonic()
        display.key("space")  # the program starts
        seen, figures = {}, {"TERM": want}
        for step, keys, prompt in STEPS:
            if keys:
                helper.stdin.write("send %s\n" % b"".join(KEY_BYTES[k] for k in keys).hex())
                display.key(*keys)
            if step == EXIT_STEP:
                helper.stdin.write("exit %s\n" % step)
            else:
                helper.stdin.write("settle %s %d %s %d\n" % (step, prompt[0], prompt[1].encode().hex(), prompt[2]))
            helper.stdin.flush()
            answer = helper.stdout.readline().strip()
            if not answer.startswith(step + " "):
                raise Failure("the libvterm run answered %r for %s; see expect.log" % (answer, step))
            if answer.endswith("unsettled"):
                log(name, "note: under libvterm, %s did not settle" % step)
            if step == EXIT_STEP:
                figures["exit under libvterm"] = answer[len(step) + 1:]
                try:
                    figures["exit"] = term.wait_state("exit-", SETTLE_LIMIT)[len("exit-"):]
                except Failure:
                    figures["exit"] = "the program did not end"
            if step == STEPS[0][0]:
                # Drawn: many different cells, not a cleared screen of any colour (st holds
                # the program back for seconds at the start; the time is printed as a figure).
                f, cells, ok = watcher.stable(TITLE_LIMIT, accept=lambda cells: len(set(cells.values())) > 50)
                figures["first screen after"] = "%.1f s" % (time.monotonic() - started)
                time.sleep(1.5)  # the title's pause before it takes keys
            f, cells, ok = watcher.stable(SETTLE_LIMIT)
            if not ok:
                log(name, "note: %s did not settle in the terminal within %d s" % (step, SETTLE_LIMIT))
            f.save_png(os.path.join(shots, step + ".png"))
            seen[step] = watcher.watch(Cells(os.path.join(cells_dir, step + ".cells")).watch_seconds(), cells)
            if step == EXIT_STEP:
                seen["outside the grid"] = grid.outside(f, (0, 0, WIDTH, HEIGHT))
        figures["session"] = "%.0f s" % (time.monotonic() - started)
        return grid, seen, cells_dir, figures
    finally:
        if helper:
            helper.stdin.close()
            try:
                helper.wait(10)
            except subprocess.TimeoutExpired:
                helper.kill()
                helper.wait()
        term.close()


def run_painter(name, display, work, home, cells_dir):
    """The expected cells painted by the same terminal: the grid, each screen's pictures, and
    for screens with blinking cells those cells' pictures in both phases painted steady."""
    state = os.path.join(work, "state-painter")
    shots = os.path.join(work, "expected")
    os.makedirs(shots, exist_ok=True)
    plan = []  # (step, variant, path)
    for step, _, _ in STEPS:
        cells = Cells(os.path.join(cells_dir, step + ".cells"))
        plan.append((step, "", cells))
        if cells.blinking:
            plan += [(step, variant, Cells(path)) for variant, path in zip(("on", "off"), cells.phases())]
    blinking = {step: cells.blinking for step, variant, cells in plan if not variant}
    cmd = ["python3", os.path.join(HERE, "in_terminal.py"), "paint", state] + [c.path for _, _, c in plan]
    term = Terminal(name, display, home, state, cmd, os.path.join(work, "terminal-painter.log"))
    try:
        watcher = Watcher(display)
        grid, blank = calibrate(term, watcher, os.path.join(shots, "calibration.png"))
        display.key("space")
        seen, phases = {}, {step: {} for step, _, _ in STEPS}
        for i, (step, variant, cells) in enumerate(plan):
            term.wait_state("painted-%d" % i, 10)
            f, got, ok = watcher.stable(SETTLE_LIMIT, accept=lambda cells: cells != blank)
            if not ok:
                raise Failure("the painted %s never settled" % step)
            if not variant:
                f.save_png(os.path.join(shots, step + ".png"))
                seen[step] = watcher.watch(cells.watch_seconds(), got)
                if step == EXIT_STEP:
                    seen["outside the grid"] = grid.outside(f, (0, 0, WIDTH, HEIGHT))
            else:
                f.save_png(os.path.join(shots, "%s.%s.png" % (step, variant)))
                for k in blinking[step]:
                    phases[step].setdefault(k, set()).add(got[k])
            display.key("space")
            term.wait_state("blanked-%d" % i, 10)
            _, _, ok = watcher.stable(SETTLE_LIMIT, accept=lambda cells: cells == blank)
            if not ok:
                raise Failure("the painter's screen was not blanked after %s" % step)
            display.key("space")
        return grid, seen, phases
    finally:
        term.close()


def ranges(numbers):
    """[1,2,3,7] -> "1-3, 7"."""
    out, start = [], None
    numbers = sorted(numbers)
    for i, n in enumerate(numbers):
        if start is None:
            start = n
        if i + 1 == len(numbers) or numbers[i + 1] != n + 1:
            out.append("%d" % start if start == n else "%d-%d" % (start, n))
            start = None
    return ", ".join(out)


def where(cells):
    """Differing cells as row ranges with their column ranges."""
    by_row = {}
    for r, c in cells:
        by_row.setdefault(r, []).append(c)
    groups = []  # [rows, columns text]
    for r in sorted(by_row):
        cols = ranges(by_row[r])
        if groups and groups[-1][1] == cols and groups[-1][0][-1] == r - 1:
            groups[-1][0].append(r)
        else:
            groups.append([[r], cols])
    return "; ".join("row%s %s col %s" % ("s" if len(rows) > 1 else "", ranges(rows), cols) for rows, cols in groups)


def compare(program, expected, phases):
    """Per screen, the cells whose pictures differ. A cell shows the same pictures in both
    runs. A blinking cell in a terminal that shows blink as the glyph shown and hidden may
    show fewer, as long as each is one of those two: such a terminal's blink phase can rest
    for seconds (xterm's does). Where a terminal shows blink some other way (urxvt: a bright
    background), the pictures must be the same."""
    out = {}
    for step, _, _ in STEPS:
        a, e, ph = program[step], expected[step], phases[step]
        bad = [k for k in e if not (a[k] <= ph[k] if k in ph and e[k] <= ph[k] else a[k] == e[k])]
        if bad:
            out[step] = bad
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--terminal", required=True, choices=sorted(TERMINALS))
    p.add_argument("--program", required=True)
    p.add_argument("--data", required=True)
    p.add_argument("--expect", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--known-to-differ", action="store_true")
    p.add_argument("--scrollback-known-to-grow", action="store_true")
    p.add_argument("--displays", default=os.environ.get("TOLVANES_TERMINALS_DISPLAYS", "50-69"))
    args = p.parse_args()
    name = args.terminal
    args.program, args.data, args.expect = (os.path.abspath(x) for x in (args.program, args.data, args.expect))

    missing = [t for t in TOOLS + [TERMINALS[name]["argv"][0]] if shutil.which(t) is None]
    if missing:
        log(name, "skipped: not installed: %s (scripts/packages.sh lists them)" % " ".join(missing))
        return 77

    # A timeout's SIGTERM still takes the display and the terminals down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    began = time.monotonic()
    work = os.path.join(os.path.abspath(args.out), name)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, ".config", "fontconfig"))
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    with open(os.path.join(home, ".config", "fontconfig", "fonts.conf"), "w") as f:
        f.write(FONTCONFIG)
    first, last = (int(x) for x in args.displays.split("-"))

    display = Display(list(range(first, last + 1)), os.path.join(work, "xvfb.log"))
    try:
        grid, program, cells_dir, figures = run_program(name, display, args, work, home)
        grid2, expected, phases = run_painter(name, display, work, home, cells_dir)
    except Failure as e:
        log(name, "FAILED to run: %s (files in %s)" % (e, work))
        return 1
    finally:
        display.close()
    if not grid.same_as(grid2):
        log(name, "FAILED: the grid moved between the runs: %s, then %s" % (grid, grid2))
        return 1

    differ = compare(program, expected, phases)
    log(name, "grid %s; %s" % (grid, "; ".join("%s %s" % kv for kv in figures.items())))
    for step, _, _ in STEPS:
        if step in differ:
            log(name, "  %-22s %4d cells differ: %s" % (step, len(differ[step]), where(differ[step])))
        else:
            log(name, "  %-22s same" % step)
    # Outside the grid: the scrollbar, where the terminal has one, shows the scroll-back; the
    # painter never scrolls, so a thumb that differs at the exit screen is the session's.
    grew = program["outside the grid"] != expected["outside the grid"]
    log(name, "  %-22s %s" % ("scroll-back", "grew during the session (the pixels outside the grid differ at the exit)"
                              if grew else "as before the program started"))
    log(name, "screenshots: %s/program and %s/expected; %.0f s" % (work, work, time.monotonic() - began))
    status = verdict(name, args, differ, grew, figures)
    with open(os.path.join(work, "result.txt"), "w") as f:
        f.write("\n".join(RESULT) + "\n")
    return status


def verdict(name, args, differ, grew, figures):
    if figures.get("exit") != "0":
        log(name, "FAILED: the program's exit status in the terminal: %s" % figures.get("exit"))
        return 1
    status = 0
    if differ and not args.known_to_differ:
        log(name, "FAILED: %d of %d screens differ" % (len(differ), len(STEPS)))
        status = 1
    elif differ:
        log(name, "%d of %d screens differ; known to differ, so not failed" % (len(differ), len(STEPS)))
    elif args.known_to_differ:
        log(name, "FAILED: known to differ, but every screen is the same now: take it off the list")
        status = 1
    else:
        log(name, "all %d screens are the same" % len(STEPS))
    if grew and not args.scrollback_known_to_grow:
        log(name, "FAILED: the scroll-back grew")
        status = 1
    elif grew:
        log(name, "the scroll-back grew; known to, so not failed")
    elif args.scrollback_known_to_grow:
        log(name, "FAILED: the scroll-back is known to grow, but it did not: take it off the list")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main())
