// The scripted session every screen-output figure replays: title, help, the three menu
// pages, entry 5 to its end, entry 1, the exit screen, explode steps included.
#pragma once

#include <string>
#include <vector>

#include "console/renderer.h"
#include "console/terminal_profile.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace bench {

// One flush as the terminal got it, with the grid and cursor it showed.
struct Frame {
    std::string bytes;
    console::Screen::Grid cells;
    int row = 1, col = 1;  // the cursor, column 80 at most
    bool cursor_visible = false;
    console::EntryCursor entry_cursor = console::EntryCursor::none;
    bool cursor_shown = false;  // visible, or a line entry's
    std::string screen;  // which screen it belongs to
};

// Puts the frame's cells and cursor into a screen, as the application had drawn them.
void load(console::Screen& screen, const Frame& frame);

// The profile the program takes on Debian's xterm, which answers what it is.
console::TerminalProfile xterm_profile();

// The terminal the session is drawn for.
struct Terminal {
    console::TerminalProfile options = xterm_profile();
    console::TermSize size{25, 80};
};

// The rows 2 to 25 of a grid as text: row 1 holds the clock, which a run and the recorded
// session do not share.
std::string text_of(const console::Screen::Grid& g);

// Runs the whole application in-process on the virtual terminal and clock.
std::vector<Frame> record_session(const Terminal& terminal = {});

// A lower bound for a frame: the UTF-8 bytes of the glyphs of the cells that changed and
// are not blank. prev is null for the first frame, which starts from a blank terminal.
// With repeat, a run of one changed glyph in a row costs the glyph and at most a REP.
// With blanks_written (a terminal whose erases do not take the current background), a
// blank whose background changed costs its byte like any glyph.
//
// With moves, also the cheapest move that reaches each run of changed cells from where the
// one before it ended (the first run of a frame is reached for nothing): a bound that
// charges what no terminal without column edits can avoid.
struct MoveProfile {
    bool wraps = false;  // a glyph after the last column goes on at the next row's start
};
size_t glyph_bytes(const console::Screen::Grid* prev, const console::Screen::Grid& now, bool repeat = false,
                   bool blanks_written = false, const MoveProfile* moves = nullptr);

}  // namespace bench
