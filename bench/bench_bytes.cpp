// Figure 1: bytes sent to the terminal for each frame of the scripted session, by the
// renderer and by each peer library for the same frames, against the glyph bytes they must
// carry; every side's screen checked frame by frame in libvterm. For the usual terminal,
// with 24-bit colour, in a larger window, for screen and the Linux console.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "console/terminal_kind.h"
#include "peer.h"
#include "report.h"
#include "screen_check.h"
#include "session.h"

namespace {

struct Variant {
    const char* label;
    bool truecolor;
    bool columns;           // it answers that it edits columns, as xterm does
    const char* term;       // ours
    const char* peer_term;  // the same terminal as the libraries know it
    int rows, cols;
    // What the terminal answers of itself (secondary device attributes, XTVERSION); null
    // where it does not say: the profile then holds to terminfo.
    const char* attributes = nullptr;
    const char* version = nullptr;
    const char* tmux = "";  // TMUX
    // Blink on a blank may show there: the Linux console's frame buffer and rxvt-unicode show
    // it as a bright background, a multiplexer passes it on to whichever terminal it is in,
    // and a terminal that does not say what it is may be any of them.
    bool blank_blink = false;
};

std::vector<bench::Frame> unblinking_blanks(std::vector<bench::Frame> frames) {
    for (bench::Frame& f : frames)
        for (console::Cell& cell : f.cells)
            if (console::cp437_glyph(cell.ch) == " ") cell.attr &= 0x7f;
    return frames;
}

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

// One side's bytes and whether its screens were right.
struct Side {
    std::string name;
    std::unique_ptr<bench::Peer> peer;  // null for ours
    std::unique_ptr<bench::ScreenCheck> check;
    size_t total = 0;
    int wrong = 0;
    std::string first_wrong;
};

void run(const Variant& v, bool full_table) {
    const bench::Terminal terminal = terminal_for(v);
    const bool repeat = terminal.options.repeat != console::TerminalProfile::Repeat::none;
    // Where erases do not take the current background, every blank in a colour is written.
    const bool blanks_written = !terminal.options.erase_in_colour;
    const bool eight = bench::eight_colours(v.peer_term);
    const std::vector<bench::Frame> frames = bench::record_session(terminal);
    // Where blink on a blank would show, the peers are told the blanks as they are meant to
    // look, unblinking, as the renderer draws them: else no peer could draw a right screen.
    const std::vector<bench::Frame> peer_frames = v.blank_blink ? unblinking_blanks(frames) : frames;
    // The moves bound where columns cannot be edited, as that terminal moves.
    const bench::MoveProfile profile{terminal.options.wraps && v.cols == console::Screen::cols};
    const bool with_moves = !terminal.options.column_edits;

    std::vector<Side> sides;
    sides.push_back(
        {"ours", nullptr, std::make_unique<bench::ScreenCheck>(v.rows, v.cols, eight, v.blank_blink), 0, 0, {}});
    for (auto& p : bench::make_peers({v.peer_term, v.rows, v.cols, terminal.options.truecolor})) {
        const std::string name = p->name();
        sides.push_back(
            {name, std::move(p), std::make_unique<bench::ScreenCheck>(v.rows, v.cols, eight, v.blank_blink), 0, 0, {}});
    }

    char heading[160];
    std::snprintf(heading, sizeof heading, "Figure 1: bytes to the terminal, scripted session (%s, %d x %d%s)", v.label,
                  v.rows, v.cols,
                  terminal.options.repeat == console::TerminalProfile::Repeat::any ? ", REP"
                  : repeat                                                        ? ", REP of ASCII"
                                                                                  : "");
    bench::title(heading);
    auto header = [&] {
        std::printf("%5s  %-8s", full_table ? "frame" : "", full_table ? "screen" : "");
        for (const Side& s : sides) std::printf(" %8s", s.name.c_str());
        std::printf(" %8s", "bound");
        if (with_moves) std::printf(" %8s", "+moves");
        std::printf(" %7s\n", "ours/bd");
    };
    if (full_table) header();
    size_t bound_total = 0, moves_total = 0;
    std::vector<bool> was_right;
    int worse = 0;
    std::string worse_list;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bench::Frame& f = frames[i];
        std::vector<size_t> bytes;
        std::vector<bool> right;
        for (Side& s : sides) {
            std::string out;
            if (s.peer) {
                s.peer->draw(peer_frames[i]);
                s.peer->update();
                out = s.peer->take_output();
            } else {
                out = f.bytes;
            }
            s.check->feed(out);
            s.total += out.size();
            bytes.push_back(out.size());
            const std::string wrong = s.check->differs(f);
            right.push_back(wrong.empty());
            if (!wrong.empty() && s.wrong++ == 0) s.first_wrong = "frame " + std::to_string(i + 1) + ": " + wrong;
        }
        const console::Screen::Grid* prev = i ? &frames[i - 1].cells : nullptr;
        const size_t bound = bench::glyph_bytes(prev, f.cells, repeat, blanks_written);
        const size_t moves = with_moves ? bench::glyph_bytes(prev, f.cells, repeat, blanks_written, &profile) : 0;
        bound_total += bound;
        moves_total += moves;
        // Against the peers whose screen was right before the frame and after it: one that
        // had it wrong may have less to send.
        size_t best = SIZE_MAX;
        for (size_t k = 1; k < bytes.size(); ++k)
            if (right[k] && (i == 0 || was_right[k])) best = std::min(best, bytes[k]);
        was_right = right;
        const bool over = bytes[0] > best;
        if (over) {
            ++worse;
            worse_list += ' ';
            worse_list += std::to_string(i + 1);
        }
        if (!full_table) continue;
        char ratio[16] = "-";
        if (bound > 0) std::snprintf(ratio, sizeof ratio, "%.2f", double(bytes[0]) / double(bound));
        std::printf("%5zu  %-8s", i + 1, f.screen.c_str());
        for (size_t b : bytes) std::printf(" %8zu", b);
        std::printf(" %8zu", bound);
        if (with_moves) std::printf(" %8zu", moves);
        std::string wrong;
        for (size_t k = 1; k < sides.size(); ++k)
            if (!right[k]) wrong += (wrong.empty() ? "  wrong: " : ", ") + sides[k].name;
        std::printf(" %7s%s%s\n", ratio, over ? "  <- more than a peer" : "", wrong.c_str());
    }
    const double ratio = double(sides[0].total) / double(bound_total);
    if (!full_table) header();
    std::printf("%5s  %-8s", "total", "");
    size_t best_total = SIZE_MAX;
    for (const Side& s : sides) {
        std::printf(" %8zu", s.total);
        if (s.peer && s.wrong == 0) best_total = std::min(best_total, s.total);
    }
    std::printf(" %8zu", bound_total);
    if (with_moves) std::printf(" %8zu", moves_total);
    std::printf(" %7.2f\n", ratio);
    if (with_moves) std::printf("ours / bound with moves: %.2f\n", double(sides[0].total) / double(moves_total));
    for (const Side& s : sides)
        std::printf("  %-8s %s\n", s.name.c_str(),
                    s.wrong ? (std::to_string(s.wrong) + " frames drawn wrong, the first " + s.first_wrong).c_str()
                            : "every frame drawn right");
    if (full_table) std::printf("(window: a step of a framed window opening; a peer's first frame holds its own start-up)\n");
    std::printf("(bound: the glyph bytes of the changed cells%s%s)\n", blanks_written ? ", blanks included" : "",
                repeat ? "; a run of one glyph costs the glyph and a REP" : "");
    if (with_moves)
        std::printf("(+moves: and the cheapest move to each run of them from the one before%s)\n",
                    profile.wraps ? ", the wrap free" : "");
    bench::goal("ours drawn right on every frame", sides[0].wrong == 0);
    bench::goal("ours <= the best right peer on every frame (" + std::to_string(frames.size()) + " frames)",
                worse == 0);
    if (worse) std::printf("      frames over a peer:%s\n", worse_list.c_str());
    char text[80];
    std::snprintf(text, sizeof text, "ours <= the best right peer over the session (%.2f x)",
                  double(sides[0].total) / double(best_total));
    bench::goal(text, sides[0].total <= best_total);
    // The bound is what no frame can go below, not what a terminal without column edits
    // allows: the ratio is a figure, and the bound with moves shows what the gap is.
    std::printf("ours / bound over the session: %.2f%s\n", ratio, with_moves ? " (and with moves above)" : "");
}

}  // namespace

void spell_out(const std::string& bytes) {
    for (unsigned char c : bytes) {
        if (c == 0x1b) std::fputs("\\e", stdout);
        else if (c < 0x20) std::printf("^%c", c + 64);
        else std::putchar(c);
    }
    std::putchar('\n');
}

// Shows one frame's bytes with the controls spelled out, ours or a peer's, to see where
// they go.
void dump(const Variant& v, size_t number, const std::string& who) {
    const bench::Terminal terminal = terminal_for(v);
    const std::vector<bench::Frame> frames = bench::record_session(terminal);
    if (number < 1 || number > frames.size()) return;
    if (who.empty() || who == "ours") return spell_out(frames[number - 1].bytes);
    for (auto& p : bench::make_peers({v.peer_term, v.rows, v.cols, terminal.options.truecolor})) {
        if (p->name() != who) continue;
        for (size_t i = 0; i < number; ++i) {
            p->draw(frames[i]);
            p->update();
            const std::string out = p->take_output();
            if (i + 1 == number) spell_out(out);
        }
    }
}

int main(int argc, char** argv) {
    constexpr const char* xterm = "41;379;0";
    constexpr const char* xterm_version = "XTerm(379)";
    const Variant variants[] = {
        {"xterm-256color, says xterm", false, false, "xterm-256color", "xterm-256color", 25, 80, xterm, xterm_version},
        {"xterm-256color, COLORTERM=truecolor, says xterm", true, false, "xterm-256color", "xterm-direct", 25, 80,
         xterm, xterm_version},
        {"xterm-256color, says xterm", false, false, "xterm-256color", "xterm-256color", 30, 100, xterm, xterm_version},
        {"screen", false, false, "screen", "screen", 25, 80, nullptr, nullptr, "", true},
        {"linux", false, false, "linux", "linux", 25, 80, nullptr, nullptr, "", true},
        {"xterm-256color, editing columns, says xterm", false, true, "xterm-256color", "xterm-256color", 25, 80, xterm,
         xterm_version},
        {"xterm-256color, COLORTERM=truecolor, editing columns, says xterm", true, true, "xterm-256color",
         "xterm-direct", 25, 80, xterm, xterm_version},
        // The conservative default: a terminal that says nothing of itself, which may be a
        // tmux the program cannot see.
        {"xterm-256color, says nothing", false, false, "xterm-256color", "xterm-256color", 25, 80, nullptr, nullptr, "",
         true},
        {"xterm-256color, says tmux", false, false, "xterm-256color", "xterm-256color", 25, 80, "84;0;0", "tmux 3.3a", "",
         true},
        {"tmux-256color inside tmux", false, false, "tmux-256color", "tmux-256color", 25, 80, nullptr, nullptr,
         "/tmp/tmux-0/default,99,0", true},
        {"xterm-256color, says konsole", false, false, "xterm-256color", "xterm-256color", 25, 80, "1;115;0",
         "Konsole 22.12.3"},
        {"xterm-kitty, says kitty", false, false, "xterm-kitty", "xterm-kitty", 25, 80, "1;4000;26", "kitty(0.26.5)"},
        {"xterm-kitty, says nothing", false, false, "xterm-kitty", "xterm-kitty", 25, 80, nullptr, nullptr, "", true},
    };
    constexpr size_t count = sizeof variants / sizeof variants[0];
    if (argc >= 3) {  // bench_bytes VARIANT FRAME [PEER]: that frame's bytes
        dump(variants[std::strtoul(argv[1], nullptr, 10) % count], std::strtoul(argv[2], nullptr, 10),
             argc > 3 ? argv[3] : "");
        return 0;
    }
    bool first = true;
    for (const Variant& v : variants) {
        run(v, first);
        first = false;
    }
    return 0;
}
