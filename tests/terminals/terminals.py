"""The real terminals of the matrix: how each starts at 80x25 under Xvfb with the command
CMD (a list spliced in), the TERM it sets, and what else its environment needs."""

FONT = "DejaVu Sans Mono"
SOFTWARE_GL = {"LIBGL_ALWAYS_SOFTWARE": "1"}

TERMINALS = {
    "xterm": {
        "term": "xterm",
        "argv": ["xterm", "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "11", "-sb", "-sl", "1000", "-e", "CMD"],
    },
    # A level without the column edits (its default answers 21, VT420's).
    "xterm-vt220": {
        "term": "xterm",
        "argv": ["xterm", "-ti", "vt220", "-geometry", "80x25+0+0", "-fa", FONT, "-fs", "11", "-sb", "-sl", "1000",
                 "-e", "CMD"],
    },
    "urxvt": {
        "term": "rxvt-unicode-256color",
        "argv": ["urxvt", "-geometry", "80x25+0+0", "-fn", "xft:%s:size=11" % FONT, "-e", "CMD"],
    },
    "st": {
        "term": "st-256color",
        "argv": ["stterm", "-g", "80x25+0+0", "-f", "%s:size=11" % FONT, "-e", "CMD"],
    },
    "kitty": {
        "term": "xterm-kitty",
        "argv": ["kitty", "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
                 "-o", "remember_window_size=no", "-o", "window_padding_width=0",
                 "-o", "placement_strategy=top-left", "-o", "update_check_interval=0",
                 "-o", "font_family=" + FONT, "CMD"],
        "env": SOFTWARE_GL,
    },
    "alacritty": {
        "term": "alacritty",
        "argv": ["alacritty", "-o", "window.dimensions.columns=80", "-o", "window.dimensions.lines=25",
                 "-o", "font.normal.family=" + FONT, "-e", "CMD"],
        "env": SOFTWARE_GL,
    },
    "konsole": {
        "term": "xterm-256color",
        "argv": ["konsole", "--nofork", "--hide-menubar", "--hide-tabbar", "-p", "TerminalColumns=80",
                 "-p", "TerminalRows=25", "-p", "ShowTerminalSizeHint=false", "-e", "CMD"],
        "env": {"QT_QPA_PLATFORM": "xcb"},
    },
    "gnome-terminal": {
        "term": "xterm-256color",
        "argv": ["dbus-run-session", "--", "gnome-terminal", "--wait", "--hide-menubar", "--geometry=80x25+0+0",
                 "--", "CMD"],
    },
    "zutty": {
        "term": "xterm-256color",
        "argv": ["zutty", "-geometry", "80x25", "-font", "DejaVuSansMono", "-fontpath", "/usr/share/fonts/truetype",
                 "-fontsize", "15", "-e", "CMD"],
        "env": SOFTWARE_GL,
    },
    "mlterm": {
        "term": "mlterm",
        "argv": ["mlterm", "-g", "80x25+0+0", "-w", "15", "--deffont=" + FONT, "-e", "CMD"],
    },
}


def command(name, cmd):
    """The terminal's argv with CMD replaced by the command's words."""
    argv = []
    for word in TERMINALS[name]["argv"]:
        argv += cmd if word == "CMD" else [word]
    return argv
