// Cells changed since the last frame go into the curses window, then curses works out the bytes
// that bring its terminal up to date, and those bytes are read back from the master side of a
// pseudo-terminal. The expected order per frame is draw, update, take_output; update sends nothing
// of a frame that was not drawn first. With output to /dev/null there is no master, so the output
// taken is empty.
#define NCURSES_WIDECHAR 1
#include "curses_replay.h"

#include "peer.h"

#include <curses.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <term.h>

#include "console/cp437.h"
#include "console/utf8.h"
#include "peer.h"

namespace bench {

namespace {

// PC colour order (blue first) against the curses order (red first).
constexpr short curses_of_pc[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Sixteen foregrounds on eight backgrounds; with eight colours, the bright ones share their
// colour's pair.
short pair_of(uint8_t attr, bool eight) {
    // Pair 0 is the terminal's default, so numbering starts at 1. Attribute 0x1E (14 on 1) gives 1
    // + 14 * 8 + 1 = 114, or with eight colours 1 + 6 * 8 + 1 = 50. The highest are 128 and 64.
    return static_cast<short>(1 + (attr & (eight ? 7 : 15)) * 8 + ((attr >> 4) & 7));
}

// A glyph's UTF-8 as the one wide character curses takes.
wchar_t wide_of(std::string_view u) { return static_cast<wchar_t>(console::decode_utf8(u).cp); }

}  // namespace

CursesReplay::CursesReplay(bool to_null, const char* term, int rows, int cols) {
    std::setlocale(LC_ALL, "C.UTF-8");
    FILE* out = nullptr;
    FILE* in = nullptr;
    if (to_null) {
        out = std::fopen("/dev/null", "w");
        in = std::fopen("/dev/null", "r");
        // /dev/null has no window size to ask for, so curses takes it from the environment. The
        // variables stay set for the whole process.
        setenv("LINES", std::to_string(rows).c_str(), 1);
        setenv("COLUMNS", std::to_string(cols).c_str(), 1);
    } else {
        open_raw_pty(rows, cols, master_, slave_);
        // Each stream owns a duplicate, so fclose in the destructor leaves slave_ open for its own
        // close.
        out = fdopen(dup(slave_), "w");
        in = fdopen(dup(slave_), "r");
    }
    out_ = out;
    in_ = in;
    SCREEN* s = newterm(term, out, in);
    if (!s) throw std::runtime_error("newterm failed");
    screen_ = s;
    set_term(s);
    raw();
    noecho();
    nonl();
    typeahead(-1);  // no input polling inside doupdate: curses at its fastest
    start_color();
    const bool direct = tigetflag(const_cast<char*>("RGB")) == 1 && COLORS > 256;
    // Pair numbers must stay below COLOR_PAIRS; the full set reaches 128, so even 128 pairs are
    // too few.
    eight_ = COLORS < 16 || COLOR_PAIRS <= 128;
    for (int fg = 0; fg < (eight_ ? 8 : 16); ++fg)
        for (int bg = 0; bg < 8; ++bg) {
            // The same layout as a cell's attribute byte, so draw arrives at the pair set up here.
            const short pair = pair_of(static_cast<uint8_t>(bg * 16 + fg), eight_);
            if (direct)
                init_extended_pair(pair, vga_rgb[fg], vga_rgb[bg]);
            else
                init_pair(pair, static_cast<short>(curses_of_pc[fg & 7] + (fg >= 8 ? 8 : 0)), curses_of_pc[bg]);
        }
    drain();  // set-up writes nothing yet: curses sends its start-up with the first frame
    pending_.clear();
}

CursesReplay::~CursesReplay() {
    if (screen_) {
        // endwin still writes to the terminal, so the streams are closed only after it and
        // delscreen.
        endwin();
        delscreen(static_cast<SCREEN*>(screen_));
    }
    if (out_) std::fclose(static_cast<FILE*>(out_));
    if (in_) std::fclose(static_cast<FILE*>(in_));
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
}

void CursesReplay::draw(const Frame& frame) {
    for (int r = 0; r < console::Screen::rows; ++r) {
        for (int c = 0; c < console::Screen::cols; ++c) {
            const console::Cell cell = frame.cells[r * console::Screen::cols + c];
            console::Cell& had = shown_[r * console::Screen::cols + c];
            // The zeroed grid says nothing of the real screen, so the first frame skips no cell,
            // even one equal to zero.
            if (!first_ && had == cell) continue;
            had = cell;
            wchar_t wch[2] = {wide_of(console::cp437_glyph(cell.ch)), 0};
            cchar_t cc;
            attr_t a = (cell.attr & 128) ? A_BLINK : A_NORMAL;
            if (eight_ && (cell.attr & 8)) a |= A_BOLD;
            setcchar(&cc, wch, a, pair_of(cell.attr, eight_), nullptr);
            mvwadd_wch(stdscr, r, c, &cc);
        }
    }
    first_ = false;
    const int want = frame.cursor_shown ? 1 : 0;
    // cursor_ starts at -1, which matches neither state, so the first frame sets the visibility.
    if (want != cursor_) {
        curs_set(want);
        cursor_ = want;
    }
    leaveok(stdscr, frame.cursor_shown ? FALSE : TRUE);
    // The frame counts rows and columns from 1, curses from 0.
    if (frame.cursor_shown) wmove(stdscr, frame.row - 1, frame.col - 1);
}

void CursesReplay::update() {
    wnoutrefresh(stdscr);
    doupdate();
}

std::string CursesReplay::take_output() {
    drain();
    std::string out = std::move(pending_);
    pending_.clear();
    return out;
}

void CursesReplay::drain() {
    std::fflush(static_cast<FILE*>(out_));
    if (master_ < 0) return;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            pending_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The master does not block, so a read with nothing waiting fails and ends the loop.
        break;
    }
}

}  // namespace bench
