// Figure 1: bytes sent to the terminal for each frame of the scripted session, by the
// renderer and by curses for the same frames, against the glyph bytes they must carry;
// for the usual terminal, with 24-bit colour, in a larger window and for screen.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/renderer.h"
#include "console/terminal_kind.h"
#include "curses_replay.h"
#include "report.h"
#include "session.h"

namespace {

struct Variant {
    const char* label;
    bool truecolor;
    bool columns;             // it answers that it edits columns, as xterm does
    const char* term;         // ours
    const char* curses_term;  // the same terminal as curses knows it
    int rows, cols;
    // What the terminal answers of itself (secondary device attributes, XTVERSION); null
    // where it does not say: the profile then holds to terminfo.
    const char* attributes = nullptr;
    const char* version = nullptr;
    const char* tmux = "";  // TMUX
};

bench::Terminal terminal_for(const Variant& v) {
    bench::Terminal terminal;
    // As the program would choose them on that terminal, answering that it decodes UTF-8.
    console::TerminalFacts facts;
    facts.term = v.term;
    facts.colorterm = v.truecolor ? "truecolor" : "";
    facts.utf8 = true;
    facts.edits_columns = v.columns;
    facts.tmux = v.tmux;
    if (v.attributes) facts.secondary_attributes = v.attributes;
    if (v.version) facts.terminal_version = v.version;
    terminal.options = console::profile_for(facts);
    terminal.size = {v.rows, v.cols};
    return terminal;
}

void run(const Variant& v, bool full_table) {
    const bench::Terminal terminal = terminal_for(v);
    const bool repeat = terminal.options.repeat != console::TerminalProfile::Repeat::none;
    // Where erases do not take the current background, every blank in a colour is written.
    const bool blanks_written = !terminal.options.erase_in_colour;
    const std::vector<bench::Frame> frames = bench::record_session(terminal);
    bench::CursesReplay curses(false, v.curses_term, v.rows, v.cols);

    char heading[160];
    std::snprintf(heading, sizeof heading, "Figure 1: bytes to the terminal, scripted session (%s, %d x %d%s)", v.label,
                  v.rows, v.cols,
                  terminal.options.repeat == console::TerminalProfile::Repeat::any ? ", REP"
                  : repeat                                                        ? ", REP of ASCII"
                                                                                  : "");
    bench::title(heading);
    if (full_table) std::printf("%5s  %-8s %8s %8s %8s %7s\n", "frame", "screen", "ours", "curses", "bound", "ours/bd");
    size_t ours_total = 0, curses_total = 0, bound_total = 0;
    int worse = 0;
    std::string worse_list;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bench::Frame& f = frames[i];
        curses.draw(f);
        curses.update();
        const size_t theirs = curses.take_output().size();
        const size_t bound = bench::glyph_bytes(i ? &frames[i - 1].cells : nullptr, f.cells, repeat, blanks_written);
        const size_t ours = f.bytes.size();
        ours_total += ours;
        curses_total += theirs;
        bound_total += bound;
        if (ours > theirs) {
            ++worse;
            worse_list += ' ';
            worse_list += std::to_string(i + 1);
        }
        if (!full_table) continue;
        char ratio[16] = "-";
        if (bound > 0) std::snprintf(ratio, sizeof ratio, "%.2f", double(ours) / double(bound));
        std::printf("%5zu  %-8s %8zu %8zu %8zu %7s%s\n", i + 1, f.screen.c_str(), ours, theirs, bound, ratio,
                    ours > theirs ? "  <- more than curses" : "");
    }
    const double ratio = double(ours_total) / double(bound_total);
    if (!full_table) std::printf("%5s  %-8s %8s %8s %8s %7s\n", "", "", "ours", "curses", "bound", "ours/bd");
    std::printf("%5s  %-8s %8zu %8zu %8zu %7.2f\n", "total", "", ours_total, curses_total, bound_total, ratio);
    if (full_table) std::printf("(window: a step of a framed window opening; curses' first frame holds its own start-up)\n");
    std::printf("(bound: the glyph bytes of the changed cells%s%s)\n", blanks_written ? ", blanks included" : "",
                repeat ? "; a run of one glyph costs the glyph and a REP" : "");
    bench::goal("ours <= curses on every frame (" + std::to_string(frames.size()) + " frames)", worse == 0);
    if (worse) std::printf("      frames over curses:%s\n", worse_list.c_str());
    char text[80];
    std::snprintf(text, sizeof text, "ours / bound over the session <= 1.5 (%.2f)", ratio);
    bench::goal(text, ratio <= 1.5);
}

}  // namespace

// Shows one frame's bytes with the controls spelled out, to see where they go.
void dump(const Variant& v, size_t number) {
    const std::vector<bench::Frame> frames = bench::record_session(terminal_for(v));
    if (number < 1 || number > frames.size()) return;
    for (unsigned char c : frames[number - 1].bytes) {
        if (c == 0x1b) std::fputs("\\e", stdout);
        else if (c < 0x20) std::printf("^%c", c + 64);
        else std::putchar(c);
    }
    std::putchar('\n');
}

int main(int argc, char** argv) {
    constexpr const char* xterm = "41;379;0";
    constexpr const char* xterm_version = "XTerm(379)";
    const Variant variants[] = {
        {"xterm-256color, says xterm", false, false, "xterm-256color", "xterm-256color", 25, 80, xterm, xterm_version},
        {"xterm-256color, COLORTERM=truecolor, says xterm", true, false, "xterm-256color", "xterm-direct", 25, 80,
         xterm, xterm_version},
        {"xterm-256color, says xterm", false, false, "xterm-256color", "xterm-256color", 30, 100, xterm, xterm_version},
        {"screen", false, false, "screen", "screen", 25, 80},
        {"xterm-256color, editing columns, says xterm", false, true, "xterm-256color", "xterm-256color", 25, 80, xterm,
         xterm_version},
        {"xterm-256color, COLORTERM=truecolor, editing columns, says xterm", true, true, "xterm-256color",
         "xterm-direct", 25, 80, xterm, xterm_version},
        // The conservative default: a terminal that says nothing of itself, which may be a
        // tmux the program cannot see.
        {"xterm-256color, says nothing", false, false, "xterm-256color", "xterm-256color", 25, 80},
        {"xterm-256color, says tmux", false, false, "xterm-256color", "xterm-256color", 25, 80, "84;0;0", "tmux 3.3a"},
        {"tmux-256color inside tmux", false, false, "tmux-256color", "tmux-256color", 25, 80, nullptr, nullptr,
         "/tmp/tmux-0/default,99,0"},
        {"xterm-256color, says konsole", false, false, "xterm-256color", "xterm-256color", 25, 80, "1;115;0",
         "Konsole 22.12.3"},
        {"xterm-kitty, says kitty", false, false, "xterm-kitty", "xterm-kitty", 25, 80, "1;4000;26", "kitty(0.26.5)"},
        {"xterm-kitty, says nothing", false, false, "xterm-kitty", "xterm-kitty", 25, 80},
    };
    constexpr size_t count = sizeof variants / sizeof variants[0];
    if (argc == 3) {  // bench_bytes VARIANT FRAME: that frame's bytes
        dump(variants[std::strtoul(argv[1], nullptr, 10) % count], std::strtoul(argv[2], nullptr, 10));
        return 0;
    }
    bool first = true;
    for (const Variant& v : variants) {
        run(v, first);
        first = false;
    }
    return 0;
}
