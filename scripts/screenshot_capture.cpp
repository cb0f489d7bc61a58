// Runs the reader in a pseudo-terminal under libvterm (the end-to-end tests' e2e::Session),
// walks it to four screens and writes each screen's cells, with their colours, to a file
// that scripts/render_screen.py draws. Built and run by scripts/screenshots.
//
// Usage: screenshot_capture TOLVANES_BINARY DATA_DIR OUT_DIR
// Each OUT_DIR/NAME.cells holds "cursor ROW COL VISIBLE", then one line a cell:
// "ROW COL FG BG BLINK GLYPH" with FG and BG as RRGGBB.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "vterm_session.h"

namespace {

constexpr int kWait = 10000;

// What a cell shows when the program chose no colour: the terminal's own grey on black.
std::string hex(const e2e::Color& c, bool foreground) {
    if (c.is_default) return foreground ? "aaaaaa" : "000000";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02x%02x%02x", c.rgb.r, c.rgb.g, c.rgb.b);
    return buf;
}

void save(const e2e::Session& s, const std::string& path) {
    std::ofstream out(path);
    e2e::Pos cur = s.cursor();
    out << "cursor " << cur.row << " " << cur.col << " " << (s.cursor_visible() ? 1 : 0) << "\n";
    for (int row = 1; row <= s.rows(); ++row)
        for (int col = 1; col <= s.cols(); ++col) {
            e2e::Cell c = s.cell(row, col);
            e2e::Color fg = c.reverse ? c.bg : c.fg, bg = c.reverse ? c.fg : c.bg;
            out << row << " " << col << " " << hex(fg, !c.reverse) << " " << hex(bg, c.reverse) << " "
                << (c.blink ? 1 : 0) << " " << (c.glyph.empty() ? " " : c.glyph) << "\n";
        }
    if (!out) throw std::runtime_error("cannot write " + path);
    std::cout << "captured " << path << "\n";
}

void expect(bool ok, const e2e::Session& s, const std::string& what) {
    if (!ok) throw std::runtime_error("the screen did not show " + what + ":\n" + s.dump());
}

bool steady(const e2e::Session& s, int row, int col, const std::string& text) {
    return s.text_at(row, col, static_cast<int>(text.size())) == text && !s.cell(row, col).blink;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: screenshot_capture TOLVANES_BINARY DATA_DIR OUT_DIR\n";
        return 2;
    }
    const std::string out = argv[3];
    try {
        e2e::Session s;
        // The exact PC palette, as a VGA text screen shows it.
        s.start({argv[1]}, {{"COLORTERM", "truecolor"}}, argv[2]);

        expect(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait), s, "the title screen");
        save(s, out + "/title.cells");

        s.send(e2e::key_f(10));
        expect(s.wait_until([&] { return steady(s, 24, 45, "Press"); }, kWait), s, "the help screen");
        save(s, out + "/help.cells");

        s.send(e2e::enter());
        expect(s.wait_until([&] { return steady(s, 25, 15, "Choose"); }, kWait), s, "menu page 1");
        save(s, out + "/menu.cells");

        s.send("5" + e2e::enter());
        expect(s.wait_until([&] { return steady(s, 24, 30, "Press F1 for MENU"); }, kWait), s, "the reader");
        save(s, out + "/reader.cells");

        s.signal(SIGTERM);
        s.wait_exit(kWait);
    } catch (const std::exception& e) {
        std::cerr << "screenshot_capture: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
