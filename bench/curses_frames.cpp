// Grids drawn by curses, the peer of the start-up and transition figures: reads grids (each
// 2000 pairs of code page 437 code and PC attribute) from a file, draws the first at once
// and, when a key comes, all the others one after another, each with its own refresh, as
// an application redraws step by step; then waits to be ended.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <vector>

#include "console/cp437.h"
#include "console/utf8.h"

namespace {

constexpr short curses_of_pc[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A glyph's UTF-8 as the one wide character curses takes.
wchar_t wide_of(std::string_view u) { return static_cast<wchar_t>(console::decode_utf8(u).cp); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    constexpr size_t grid_bytes = 25 * 80 * 2;
    std::vector<unsigned char> grids;
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    unsigned char buf[grid_bytes];
    while (std::fread(buf, 1, sizeof buf, f) == sizeof buf) grids.insert(grids.end(), buf, buf + sizeof buf);
    std::fclose(f);
    if (grids.empty()) return 1;
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    start_color();
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(static_cast<short>(1 + fg * 8 + bg), static_cast<short>(curses_of_pc[fg & 7] + (fg >= 8 ? 8 : 0)),
                      curses_of_pc[bg]);
    for (size_t at = 0; at < grids.size(); at += grid_bytes) {
        if (at == grid_bytes) {
            char key;
            if (read(0, &key, 1) != 1) break;
        }
        const unsigned char* grid = grids.data() + at;
        for (int i = 0; i < 25 * 80; ++i) {
            const unsigned char ch = grid[2 * i], attr = grid[2 * i + 1];
            wchar_t wch[2] = {wide_of(console::cp437_glyph(ch)), 0};
            cchar_t cc;
            setcchar(&cc, wch, (attr & 128) ? A_BLINK : A_NORMAL,
                     static_cast<short>(1 + (attr & 15) * 8 + ((attr >> 4) & 7)), nullptr);
            mvadd_wch(i / 80, i % 80, &cc);
        }
        refresh();
    }
    pause();
    endwin();
    return 0;
}
