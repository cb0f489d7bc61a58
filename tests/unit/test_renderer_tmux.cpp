// tmux as a second terminal beside libvterm: the renderer's bytes are fed to a tmux pane of
// 80 x 25 and the pane's text and cursor compared with the grid. tmux repeats only ASCII
// with REP, and it may sit where the program cannot see it (over ssh, under sudo): the
// profile of a terminal that says nothing of itself must never send it what it gets wrong.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "console/terminal_kind.h"
#include "console/window.h"
#include "support/temp_dir.h"

namespace console {
namespace {

// Runs a command and returns what it printed, or nullopt when it failed.
std::optional<std::string> output_of(const std::string& command) {
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return std::nullopt;
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    return ::pclose(p) == 0 ? std::optional<std::string>(out) : std::nullopt;
}

// A tmux server of its own, its socket in a directory of the test's.
class Tmux {
public:
    Tmux() : dir_("tmux") {
        dir_.write("tmux.conf", "set -g status off\n");
        base_ = "env -u TMUX TMUX_TMPDIR='" + dir_.str() + "' tmux -L render -f '" + dir_.str() + "/tmux.conf' ";
    }
    ~Tmux() { (void)output_of(base_ + "kill-server 2>/dev/null"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    static bool installed() { return output_of("command -v tmux >/dev/null 2>&1").has_value(); }

    struct Pane {
        std::vector<std::string> rows;  // the text of each row, its trailing blanks cut
        int row = 0, col = 0;           // the cursor, 1-based
    };
    // What an 80 x 25 pane shows once it has taken the bytes in. Output processing is off,
    // as the program has it.
    std::optional<Pane> show(const std::string& bytes) {
        ++runs_;
        const std::string name = "run" + std::to_string(runs_);
        // A title set after the bytes says that all of them were taken in.
        dir_.write(name, bytes + "\x1b]2;" + name + "\x1b\\");
        const std::string command = "stty raw -echo -opost; cat '" + dir_.str() + "/" + name + "'; exec sleep 600";
        if (!output_of(base_ + "new-session -d -x 80 -y 25 -s " + name + " \"" + command + "\"")) return std::nullopt;
        bool taken = false;
        for (int i = 0; i < 400 && !taken; ++i) {
            const std::optional<std::string> title = output_of(base_ + "display -p -t " + name + " '#{pane_title}'");
            taken = title && *title == name + "\n";
            if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!taken) return std::nullopt;
        const std::optional<std::string> text = output_of(base_ + "capture-pane -p -t " + name);
        const std::optional<std::string> cursor =
            output_of(base_ + "display -p -t " + name + " '#{cursor_y} #{cursor_x}'");
        (void)output_of(base_ + "kill-session -t " + name);
        if (!text || !cursor) return std::nullopt;
        Pane pane;
        size_t at = 0;
        for (size_t nl; (nl = text->find('\n', at)) != std::string::npos; at = nl + 1) pane.rows.push_back(text->substr(at, nl - at));
        if (std::sscanf(cursor->c_str(), "%d %d", &pane.row, &pane.col) != 2) return std::nullopt;
        ++pane.row, ++pane.col;
        return pane;
    }

private:
    sim::TempDir dir_;
    std::string base_;
    int runs_ = 0;
};

// The grid's rows as text, trailing blanks cut as tmux prints them.
std::vector<std::string> grid_rows(const Screen& screen) {
    std::vector<std::string> rows;
    for (int r = 1; r <= Screen::rows; ++r) {
        std::string row;
        for (int c = 1; c <= Screen::cols; ++c) row.append(cp437_glyph(screen.cell(r, c).ch));
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

// A menu page's shape: double frames to the last column and runs of ASCII, then a
// window that opens over it step by step. Every frame's bytes, in order.
std::string menu_and_window(TerminalProfile profile, Screen& screen) {
    Renderer renderer(std::move(profile));
    std::string bytes = renderer.start_sequence();
    screen.set_colors(14, 5);
    screen.clear_screen();
    for (int c = 1; c <= 80; ++c) {
        screen.poke(2, c, Cell{205, 0x5E});
        screen.poke(4, c, Cell{205, 0x5E});
        screen.poke(24, c, Cell{205, 0x5E});
    }
    for (int r = 5; r < 24; ++r) {
        screen.poke(r, 1, Cell{186, 0x5E});
        screen.poke(r, 80, Cell{186, 0x5E});
        screen.move_cursor(r, 4);
        screen.write_text(std::to_string(r - 4) + ") An entry of the catalogue ........ 5:14-16", false);
    }
    screen.move_cursor(3, 4);
    screen.write_text("TOLVANES of JESUS CHRIST      Page 1", false);
    bytes += renderer.frame(screen, {25, 80});
    draw_framed_window(screen, WindowParams{6, 6, 74, 20, "The Sower", 2, 1, 14, 2, 0},
                       [&](int) { bytes += renderer.frame(screen, {25, 80}); });
    screen.move_cursor(25, 10);
    screen.write_text("Choose number to READ ", false);
    screen.entry_cursor = EntryCursor::underline;
    bytes += renderer.frame(screen, {25, 80});
    return bytes;
}

::testing::AssertionResult shows_in_tmux(Tmux& tmux, const std::string& bytes, const Screen& screen) {
    const std::optional<Tmux::Pane> pane = tmux.show(bytes);
    if (!pane) return ::testing::AssertionFailure() << "tmux did not show the bytes";
    const std::vector<std::string> want = grid_rows(screen);
    if (pane->rows.size() != want.size()) return ::testing::AssertionFailure() << pane->rows.size() << " rows shown";
    for (size_t r = 0; r < want.size(); ++r)
        if (pane->rows[r] != want[r])
            return ::testing::AssertionFailure() << "row " << r + 1 << " shows\n" << pane->rows[r] << "\nnot\n" << want[r];
    if (pane->row != screen.row() || pane->col != screen.col())
        return ::testing::AssertionFailure() << "cursor at " << pane->row << "," << pane->col;
    return ::testing::AssertionSuccess();
}

TEST(RendererInTmux, RepeatsOfAsciiShowRightAndOfOtherGlyphsDoNot) {
    if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    Tmux tmux;
    // What tmux does with REP: an ASCII glyph is repeated, a line-drawing one is not.
    const std::optional<Tmux::Pane> pane = tmux.show("\x1b[H-\x1b[4b\r\n\xe2\x95\x90\x1b[4b");
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->rows[0], "-----");
    EXPECT_NE(pane->rows[1], "\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90")
        << "tmux now repeats every glyph: REP of any glyph may be granted to it";
}

TEST(RendererInTmux, AHiddenTmuxShowsEveryFrameRight) {
    if (!Tmux::installed()) GTEST_SKIP() << "tmux is not installed";
    Tmux tmux;
    // TERM as a common tmux setting has it, TMUX unset: the terminal says nothing of
    // itself, or that it is tmux.
    struct Case {
        const char* what;
        std::optional<std::string> attributes;
    };
    for (const Case& c : {Case{"says nothing", std::nullopt}, Case{"says tmux", "84;0;0"}}) {
        SCOPED_TRACE(c.what);
        TerminalFacts facts;
        facts.term = "xterm-256color";
        facts.utf8 = true;
        facts.secondary_attributes = c.attributes;
        const TerminalProfile profile = profile_for(facts);
        ASSERT_TRUE(profile.wraps);
        ASSERT_EQ(profile.repeat, TerminalProfile::Repeat::ascii);
        Screen screen;
        const std::string bytes = menu_and_window(profile, screen);
        EXPECT_TRUE(shows_in_tmux(tmux, bytes, screen));
    }
    // The same frames with REP of every glyph, as a terminal that says it is xterm gets them,
    // come out wrong in tmux: the test can see the fault it guards against.
    TerminalFacts xterm;
    xterm.term = "xterm-256color";
    xterm.utf8 = true;
    xterm.terminal_version = "XTerm(379)";
    const TerminalProfile any = profile_for(xterm);
    ASSERT_EQ(any.repeat, TerminalProfile::Repeat::any);
    Screen screen;
    const std::string bytes = menu_and_window(any, screen);
    EXPECT_FALSE(shows_in_tmux(tmux, bytes, screen));
}

}  // namespace
}  // namespace console
