// The terminal edition's screens for the browser session: runs the same keys on the virtual
// terminal and prints, for each screen where the program waits for a key, its cells and
// cursor as JSON, so that the page can be checked cell by cell against it.
// With arguments, each the hex of the bytes an xterm sends for one key, it types them from
// menu page 1 on, one at each key wait, and prints the one screen they leave.
#include <cstdio>
#include <string>
#include <vector>

#include "support/app_run.h"

namespace {

struct Shot {
    std::string name;
    std::string cells;  // hex of the character and attribute bytes, row by row
    int row, col, shape;
};

Shot take(const std::string& name, const console::Screen& s) {
    static const char* hex = "0123456789abcdef";
    Shot shot{name, {}, s.row(), std::min(s.col(), console::Screen::cols), 0};
    for (const console::Cell& c : s.cells())
        for (uint8_t b : {c.ch, c.attr}) {
            shot.cells += hex[b >> 4];
            shot.cells += hex[b & 15];
        }
    // The cursor as a PC shows it: the insert-mode half block, an underline, or none.
    if (s.entry_cursor == console::EntryCursor::half_block) shot.shape = 2;
    else if (s.entry_cursor == console::EntryCursor::underline || s.cursor_visible()) shot.shape = 1;
    return shot;
}

std::string from_hex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

void print(const Shot& s, const char* end) {
    std::printf("{\"name\": \"%s\", \"row\": %d, \"col\": %d, \"shape\": %d, \"cells\": \"%s\"}%s\n", s.name.c_str(),
                s.row, s.col, s.shape, s.cells.c_str(), end);
}

// The screen the keys leave, typed at menu page 1; named "Exit" when the program ended.
int keys_from_menu(int argc, char** argv) {
    sim::AppRun r;
    r.host.then_type(sim::enter);
    for (int i = 1; i < argc; ++i) r.host.then_type(from_hex(argv[i]));
    r.run();
    print(take(r.exited() ? "Exit" : r.host.screen_names.back(), r.screen()), "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) return keys_from_menu(argc, argv);
    sim::AppRun r;
    std::vector<Shot> shots;
    // The session the browser test plays: each step names the screen waiting for the key.
    const std::pair<const char*, std::string> session[] = {
        {"Title", sim::f(10)},          {"Help", sim::enter},
        {"Menu page 1", "5" + sim::enter}, {"The Sower, page 1", sim::f(1)},
        {"Menu page 1", sim::enter},    {"Menu page 2", sim::enter},
        {"Menu page 3", sim::enter},    {"Title", sim::f(2)},
    };
    for (const auto& [name, keys] : session) {
        std::string n = name;
        r.host.check([&shots, &r, n] { shots.push_back(take(n, r.screen())); });
        r.host.then_type(keys);
    }
    r.run();
    if (!r.exited()) {
        std::fputs("the session did not end at the exit screen\n", stderr);
        return 1;
    }
    shots.push_back(take("Exit", r.screen()));

    std::printf("[\n");
    for (size_t i = 0; i < shots.size(); ++i) print(shots[i], i + 1 < shots.size() ? "," : "");
    std::printf("]\n");
    return 0;
}
