"""The scripted key session: each step's name, its keys (X key names, as xdotool types
them), and the prompt that shows once its screen has settled: its row, its text, and
whether it blinks there for good (the title's hints do; the other prompts blink for two
seconds, then stand). The first step types nothing: the title at start-up."""

TITLE = (23, "Press ENTER to BEGIN...", True)
MENU = (25, "Choose", False)
PAGE = (24, "Press F1 for MENU", False)
LAST_PAGE = (24, "Press ENTER to continue", False)

STEPS = [
    ("title", [], TITLE),
    ("help", ["F10"], (24, "Press", False)),
    ("menu-1", ["Return"], MENU),
    ("entry-5-page-1", ["5", "Return"], PAGE),
    ("entry-5-page-2", ["Return"], PAGE),
    ("entry-5-page-3", ["Return"], PAGE),
    ("menu-1-by-F1", ["F1"], MENU),
    ("menu-2", ["Return"], MENU),
    ("entry-21", ["2", "1", "Return"], LAST_PAGE),      # Mark alone: another colour
    ("menu-2-after-reading", ["Return"], MENU),
    ("menu-3", ["Return"], MENU),
    ("entry-36", ["3", "6", "Return"], LAST_PAGE),      # Luke alone
    ("menu-3-after-reading", ["Return"], MENU),
    ("title-from-menu-3", ["Return"], TITLE),
    ("exit", ["F2"], None),
]

# The last step ends the program: its screen is what the program leaves behind.
EXIT_STEP = "exit"

# The bytes the libvterm run gets for each key: xterm's.
KEY_BYTES = {
    "F1": b"\x1bOP",
    "F2": b"\x1bOQ",
    "F10": b"\x1b[21~",
    "Return": b"\r",
    **{str(d): str(d).encode() for d in range(10)},
}

# The header's clock (row 1, columns 68 to 76) tells the time of its own run: not compared.
MASKED = frozenset((1, c) for c in range(68, 77))
