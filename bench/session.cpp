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
#include "console/terminal_kind.h"
#include "support/app_run.h"
#include "support/sim.h"

namespace bench {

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

size_t glyph_bytes(const console::Screen::Grid* prev, const console::Screen::Grid& now, bool repeat,
                   bool blanks_written) {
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
    for (size_t row = 0; row < now.size(); row += cols) {
        for (int c = 0; c < cols;) {
            const size_t i = row + static_cast<size_t>(c);
            const console::Cell cell = now[i];
            if (!changed(i)) {
                ++c;
                continue;
            }
            std::string_view glyph = console::cp437_glyph(cell.ch);
            int run = 1;  // changed cells that look the same as this one and follow it
            while (repeat && c + run < cols && looks_same(now[i + run], cell) && changed(i + run)) ++run;
            const size_t rest = glyph.size() * static_cast<size_t>(run - 1);
            const size_t rep = run <= 1 ? 0 : 3 + std::to_string(run - 1).size();
            n += glyph.size() + std::min(rest, rep);
            c += run;
        }
    }
    return n;
}

}  // namespace bench
