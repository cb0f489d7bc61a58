#include "session.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <stdexcept>

#include "app/flow.h"
#include "console/ansi_display.h"
#include "console/console.h"
#include "console/cp437.h"
#include "console/error.h"
#include "console/sequences.h"
#include "console/terminal_kind.h"
#include "support/app_run.h"
#include "support/sim.h"

namespace bench {

std::string text_of(const console::Screen::Grid& g) {
    std::string out;
    for (int i = console::Screen::cols; i < console::Screen::rows * console::Screen::cols; ++i)
        out += console::cp437_glyph(g[i].ch);
    return out;
}

console::TerminalProfile xterm_profile() {
    console::TerminalFacts facts;
    facts.term = "xterm-256color";
    facts.utf8 = true;
    facts.secondary_attributes = "41;379;0";
    facts.terminal_version = "XTerm(379)";
    return console::profile_for(facts);
}

namespace {

// The virtual terminal, keeping each write as a frame together with the grid it shows.
class RecordingHost : public sim::Host {
public:
    void write(std::string_view bytes) override {
        sim::Host::write(bytes);
        const console::Screen& s = con->screen();
        Frame f;
        f.bytes.assign(bytes);
        f.cells = s.cells();
        f.row = s.row();
        f.col = std::min(s.col(), console::Screen::cols);
        f.cursor_visible = s.cursor_visible();
        f.entry_cursor = s.entry_cursor;
        f.cursor_shown = s.entry_cursor != console::EntryCursor::none || s.cursor_visible();
        // Frames of no screen yet are the steps of a framed window opening.
        const sim::Shown shown = sim::shown(s);
        f.screen = shown == sim::Shown::other ? "window" : sim::name_of(shown);
        frames.push_back(std::move(f));
    }
    const console::Console* con = nullptr;
    std::vector<Frame> frames;
};

class CwdGuard {
public:
    explicit CwdGuard(const std::filesystem::path& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CwdGuard() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

}  // namespace

std::vector<Frame> record_session(const Terminal& terminal) {
    CwdGuard cwd(std::filesystem::path(TOLVANES_SOURCE_DIR) / "data");
    RecordingHost host;
    host.set_size(terminal.size);
    console::AnsiDisplay display(host, terminal.options);
    console::Console con(host, host, display);
    host.con = &con;
    auto waiting_on = [&](sim::Shown s) {
        return [&host, &con, s] { return host.waiting_for_key() && sim::shown(con.screen()) == s; };
    };
    auto reading = [&con] { return sim::shown(con.screen()) == sim::Shown::reader; };

    host.when(waiting_on(sim::Shown::title), sim::f(10), "title");
    host.when(waiting_on(sim::Shown::help), sim::enter, "help");
    host.when(waiting_on(sim::Shown::menu_1), sim::enter, "menu 1");
    host.when(waiting_on(sim::Shown::menu_2), sim::enter, "menu 2");
    host.when(waiting_on(sim::Shown::menu_3), sim::enter, "menu 3");
    host.when(waiting_on(sim::Shown::title), sim::enter, "title again");
    host.when(waiting_on(sim::Shown::menu_1), "5" + sim::enter, "entry 5");
    host.each_time(reading, sim::enter, "entry 5's pages");
    host.when(waiting_on(sim::Shown::menu_1), "1" + sim::enter, "entry 1");
    host.each_time(reading, sim::enter, "entry 1's pages");
    host.when(waiting_on(sim::Shown::menu_1), sim::enter, "to menu 2");
    host.when(waiting_on(sim::Shown::menu_2), sim::enter, "to menu 3");
    host.when(waiting_on(sim::Shown::menu_3), sim::enter, "to the title");
    host.when(waiting_on(sim::Shown::title), sim::f(2), "quit");
    bool exited = false;
    try {
        app::run_application(con);
    } catch (const console::ProgramExit&) {
        exited = true;
        con.flush();  // the exit screen's last frame, as the program's own ending sends it
    } catch (const sim::Stop&) {
    }
    if (!exited) throw std::runtime_error("the scripted session stopped before the exit screen");
    return std::move(host.frames);
}

void load(console::Screen& screen, const Frame& frame) {
    for (int r = 1; r <= console::Screen::rows; ++r)
        for (int c = 1; c <= console::Screen::cols; ++c)
            screen.poke(r, c, frame.cells[(r - 1) * console::Screen::cols + (c - 1)]);
    screen.move_cursor(frame.row, frame.col, frame.cursor_visible ? 1 : 0);
    screen.entry_cursor = frame.entry_cursor;
}

namespace {

// The cheapest way from (r0, c0) to (r1, c1), 1-based, c0 81 just past the last column: an
// absolute move, CR, line feeds or CUD/CUU with CUF/CUB, backspaces or CHA, or writing the
// row's cells in between again (their glyphs, colour left out); with wraps, a glyph after
// the last column goes on at the next row's start for nothing.
size_t cheapest_move(int r0, int c0, int r1, int c1, bool wraps, const console::Screen::Grid& now) {
    namespace seq = console::seq;
    if (r0 == r1 && c0 == c1) return 0;
    if (wraps && c0 == console::Screen::cols + 1 && r1 == r0 + 1 && c1 == 1) return 0;
    auto rewrite = [&](int from, int to) {  // cells from..to-1 of row r1 written again
        size_t n = 0;
        for (int c = from; c < to; ++c) n += console::cp437_glyph(now[(r1 - 1) * console::Screen::cols + (c - 1)].ch).size();
        return n;
    };
    const int dv = r1 - r0;
    const size_t down = dv == 0 ? 0 : dv > 0 ? std::min<size_t>(dv, seq::relative_cost(dv)) : seq::relative_cost(dv);
    size_t best = seq::cup_cost(r1, c1);
    best = std::min(best, down + seq::cha_cost(c1));
    if (c0 <= console::Screen::cols) {
        const int dh = c1 - c0;
        size_t across = dh == 0 ? 0 : dh < 0 ? std::min<size_t>(-dh, seq::relative_cost(dh)) : seq::relative_cost(dh);
        if (dv == 0 && dh > 0) across = std::min(across, rewrite(c0, c1));
        best = std::min(best, down + across);
    }
    size_t from_start = c1 == 1 ? 0 : std::min<size_t>(seq::relative_cost(c1 - 1), seq::cha_cost(c1));
    if (c1 > 1) from_start = std::min(from_start, rewrite(1, c1));
    return std::min(best, 1 + down + from_start);
}

}  // namespace

size_t glyph_bytes(const console::Screen::Grid* prev, const console::Screen::Grid& now, bool repeat,
                   bool blanks_written, const MoveProfile* moves) {
    constexpr int cols = console::Screen::cols;
    auto blank = [](console::Cell c) { return console::cp437_glyph(c.ch) == " "; };
    // What a cell shows: a blank only its background.
    auto looks_same = [&](console::Cell a, console::Cell b) {
        return a == b || (blank(a) && blank(b) && (a.attr & 0x70) == (b.attr & 0x70));
    };
    // A blank costs nothing where the terminal erases in colour; elsewhere its byte.
    auto changed = [&](size_t i) {
        const console::Cell cell = now[i];
        if (blank(cell) && !blanks_written) return false;
        return prev ? !looks_same((*prev)[i], cell) : true;
    };
    size_t n = 0;
    int at_row = 0, at_col = 0;  // where the last run left the cursor; none before the first
    for (size_t row = 0; row < now.size(); row += cols) {
        for (int c = 0; c < cols;) {
            const size_t i = row + static_cast<size_t>(c);
            const console::Cell cell = now[i];
            if (!changed(i)) {
                ++c;
                continue;
            }
            const int r = static_cast<int>(row / cols) + 1;
            if (moves && at_row) n += cheapest_move(at_row, at_col, r, c + 1, moves->wraps, now);
            std::string_view glyph = console::cp437_glyph(cell.ch);
            int run = 1;  // changed cells that look the same as this one and follow it
            while (repeat && c + run < cols && looks_same(now[i + run], cell) && changed(i + run)) ++run;
            const size_t rest = glyph.size() * static_cast<size_t>(run - 1);
            const size_t rep = run <= 1 ? 0 : 3 + std::to_string(run - 1).size();
            n += glyph.size() + std::min(rest, rep);
            c += run;
            at_row = r;
            at_col = c + 1;
        }
    }
    return n;
}

}  // namespace bench
