// Every ability of the terminal that the renderer may use, decided once at start. The
// renderer asks this, never TERM: each flag is set only where terminfo declares the ability
// or the terminal says what it is, and nothing known of it or of a multiplexer in between
// contradicts it.
#pragma once

#include <string>
#include <string_view>

namespace console {

struct TerminalProfile {
    // The terminfo entry the abilities were read from (screen's own inside screen).
    std::string term;
    bool truecolor = false;  // exact VGA palette as 24-bit colour
    // False for a terminal that does not decode UTF-8: every glyph goes out as one printable
    // ASCII byte, frames and shades in the terminal's line-drawing set when it has one.
    bool utf8 = true;
    // That set, as terminfo gives it: acsc's pairs of VT100 name and the byte that draws
    // it, the strings that switch to it (smacs) and back (rmacs), and the one that
    // makes it ready (enacs), sent once at start. Empty: no line-drawing set.
    std::string acsc{}, smacs{}, rmacs{}, enacs{};

    // Back-colour-erase, where it holds, one flag for each way blank cells come in. Where a
    // flag is off those cells take the default colours and are written again.
    bool erase_in_colour = false;   // ECH, EL and ED
    bool insert_in_colour = false;  // the cells ICH and DECIC open (konsole: default colours)
    bool scroll_in_colour = false;  // rows IND and RI bring into a scrolling region
    // The cells ECH, EL and ED fill in colour take the pen's foreground too, not the
    // terminal's default: a cursor drawn over one, in its foreground, shows which.
    bool erase_keeps_foreground = false;
    // Inserting and deleting characters (ICH, DCH) to move a row's cells sideways.
    bool shifts_cells = true;
    // Scrolling regions (DECSTBM with IND and RI) to move rows.
    bool scrolls = true;
    // REP (CSI n b) of the glyph just written: never, for printable ASCII only (what tmux
    // repeats), or for any glyph.
    enum class Repeat { none, ascii, any };
    Repeat repeat = Repeat::none;
    // It wraps as terminfo's am and xenl say: a glyph written after the last column was
    // filled goes on at the next row's start, so no move is needed there.
    bool wraps = false;
    // It inserts and deletes whole columns within the scrolling region (DECIC, DECDC).
    bool column_edits = false;
    // How the entry cursor's shape is set: not at all, DECSCUSR, or the Linux console's own.
    enum class CursorShapes { none, decscusr, linux_console };
    CursorShapes cursor_shapes = CursorShapes::decscusr;
    // Large frames wrapped in synchronized output (mode 2026), which others ignore.
    bool synchronized = true;
    // A blank may go out in a blinking pen: the terminal blinks glyphs only, so a blinking
    // blank looks like a steady one. Not where blink may show on the background (as
    // rxvt-unicode and the Linux console's frame buffer show it).
    bool blinking_blanks = false;

    // The same abilities less those a list turns off: names separated by commas or spaces
    // (erase, insert, scroll, shift, repeat, wrap, columns, lines, cursor, truecolor,
    // sync, blink), or "all". Unknown names are ignored. From TOLVANES_TRICKS_OFF, for users and
    // for bug reports.
    TerminalProfile without(std::string_view tricks_off) const;
};

}  // namespace console
