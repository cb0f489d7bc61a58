// The cells a real terminal ought to show: runs the program under libvterm, with the
// environment the real terminal gave it, in step with the real session. The driver
// (matrix.py) sends each key here at the moment it types it into the real terminal, and
// asks for the settled screen, which is written as a cells file for the naive painter.
//
// Usage: terminal_expect TOLVANES_BINARY DATA_DIR OUT_DIR ENV_FILE
// ENV_FILE holds the environment as the real terminal set it, NUL-separated.
// Commands on standard input, one a line:
//   send HEX       the bytes of a key
//   settle NAME ROW HEX BLINK
//                  wait until the screen changed since the last key, row ROW shows the text
//                  HEX (UTF-8, in hex) steady (or blinking, if BLINK is 1) and the output has
//                  been quiet a moment; write OUT_DIR/NAME.cells
//   exit NAME      wait until the program ends, write OUT_DIR/NAME.cells
// Each settle or exit is answered on standard output by "NAME STATUS" once written.
//
// A cells file: "cursor ROW COL VISIBLE SHAPE", then one line a cell:
// "ROW COL FG BG FLAGS GLYPH", FG and BG as "d" (the terminal's own), "iN" (palette
// index N) or "#rrggbb", FLAGS a set of b (bold), k (blink), r (reverse), u (underline),
// or "-".
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "vterm_session.h"

namespace {

using Clock = std::chrono::steady_clock;

// A screen is settled once it shows its prompt, steady, and the output has been quiet this
// long since; the limit only keeps a broken run from hanging.
constexpr int kQuietMs = 300;
constexpr int kSettleLimitMs = 20000;

std::string colour(const e2e::Color& c) {
    if (c.is_default) return "d";
    if (c.index >= 0) return "i" + std::to_string(c.index);
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.rgb.r, c.rgb.g, c.rgb.b);
    return buf;
}

// The last cursor shape the program chose (DECSCUSR); -1 if it chose none.
int cursor_shape(const std::string& raw) {
    static const std::regex decscusr("\x1b\\[([0-9]*) q");
    int shape = -1;
    for (auto it = std::sregex_iterator(raw.begin(), raw.end(), decscusr); it != std::sregex_iterator(); ++it)
        shape = (*it)[1].length() ? std::stoi((*it)[1]) : 0;
    return shape;
}

void save(const e2e::Session& s, const std::string& path) {
    std::ofstream out(path);
    const e2e::Pos cur = s.cursor();
    out << "cursor " << cur.row << " " << cur.col << " " << (s.cursor_visible() ? 1 : 0) << " "
        << cursor_shape(s.raw()) << "\n";
    for (int row = 1; row <= s.rows(); ++row)
        for (int col = 1; col <= s.cols(); ++col) {
            const e2e::Cell c = s.cell(row, col);
            std::string flags;
            if (c.bold) flags += 'b';
            if (c.blink) flags += 'k';
            if (c.reverse) flags += 'r';
            if (c.underline) flags += 'u';
            out << row << " " << col << " " << colour(c.fg) << " " << colour(c.bg) << " "
                << (flags.empty() ? "-" : flags) << " " << (c.glyph.empty() ? " " : c.glyph) << "\n";
        }
    if (!out) throw std::runtime_error("cannot write " + path);
}

struct Prompt {
    int row = 0;
    std::string text;
    bool may_blink = false;  // the title's hints blink on
};

bool shows(const e2e::Session& s, const Prompt& p) {
    const std::string row = s.screen_text(p.row);
    const auto at = row.find(p.text);
    if (at == std::string::npos) return false;
    int col = 1;  // the cell the text starts in: count the code points before it
    for (std::size_t i = 0; i < at; ++i) col += (static_cast<unsigned char>(row[i]) & 0xC0) != 0x80;
    return p.may_blink || !s.cell(p.row, col).blink;
}

// Reads the session's output until the screen changed since `since`, shows the prompt and
// has been quiet; false at the limit.
bool settle(e2e::Session& s, std::size_t since, const Prompt& prompt) {
    const auto start = Clock::now();
    auto last_change = start;
    std::size_t seen = s.mark();
    for (;;) {
        s.pump(30);
        const auto now = Clock::now();
        if (s.mark() != seen) {
            seen = s.mark();
            last_change = now;
        }
        const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_change).count();
        if (s.mark() > since && quiet >= kQuietMs && shows(s, prompt)) return true;
        if (now - start > std::chrono::milliseconds(kSettleLimitMs)) return false;
    }
}

e2e::EnvChanges read_env(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    e2e::EnvChanges env;
    std::istringstream items(all);
    for (std::string item; std::getline(items, item, '\0');) {
        const auto eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = item.substr(0, eq);
        // The session keeps its own search path and home; the rest is the terminal's.
        if (name == "PATH" || name == "HOME" || name == "PWD" || name == "SHLVL" || name == "_") continue;
        env.emplace_back(name, item.substr(eq + 1));
    }
    // What the real terminal did not set, it must not get here either.
    for (const char* name : {"TERM", "COLORTERM", "LANG"}) {
        bool set = false;
        for (const auto& e : env) set = set || e.first == name;
        if (!set) env.emplace_back(name, std::nullopt);
    }
    return env;
}

std::string unhex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Waits for a command line on standard input, reading the session meanwhile.
bool next_command(e2e::Session& s, std::string& pending, std::string& line) {
    for (;;) {
        if (const auto nl = pending.find('\n'); nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0) {
            char buf[512];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            if (n <= 0) return false;
            pending.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (s.running()) s.pump(30);
        else ::poll(&pfd, 1, 30);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: terminal_expect TOLVANES_BINARY DATA_DIR OUT_DIR ENV_FILE\n";
        return 2;
    }
    const std::string out_dir = argv[3];
    try {
        e2e::Session s;
        e2e::Options o;
        o.argv = {argv[1]};
        o.cwd = argv[2];
        o.env = read_env(argv[4]);
        s.start(o);
        std::size_t since = 0;  // the output before the last key
        std::string pending;
        for (std::string line; next_command(s, pending, line);) {
            std::istringstream words(line);
            std::string verb, arg, hex;
            Prompt prompt;
            words >> verb >> arg >> prompt.row >> hex >> prompt.may_blink;
            if (verb == "send") {
                s.pump(0);
                since = s.mark();
                s.send(unhex(arg));
            } else if (verb == "settle") {
                prompt.text = unhex(hex);
                const bool settled = settle(s, since, prompt);
                save(s, out_dir + "/" + arg + ".cells");
                std::cout << arg << (settled ? " settled" : " unsettled") << std::endl;
            } else if (verb == "exit") {
                const auto status = s.wait_exit(kSettleLimitMs);
                s.pump(100);
                save(s, out_dir + "/" + arg + ".cells");
                std::ostringstream said;
                if (status) said << *status;
                else said << "still running";
                std::cout << arg << " " << said.str() << std::endl;
            } else {
                throw std::runtime_error("unknown command: " + line);
            }
        }
    } catch (const std::exception& e) {
        std::cerr << "terminal_expect: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
