// The terminal kind from the environment: screen under any TERM, 24-bit colour only where
// it can be drawn, and UTF-8 or the line-drawing set.
#include "console/terminal_kind.h"

#include <gtest/gtest.h>

#include "console/terminfo.h"

namespace console {
namespace {

struct KindCase {
    const char* what;
    TerminalFacts facts;
    std::string term;  // what the renderer is told
    bool truecolor;
};

constexpr const char* sty = "1234.pts-0.host";
constexpr const char* tmux = "/tmp/tmux-0/default,99,0";

class Kind : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kind, DecidesTheTermAndTheColours) {
    const KindCase& c = GetParam();
    const RenderOptions o = render_options_for(c.facts);
    EXPECT_EQ(o.term, c.term) << c.what;
    EXPECT_EQ(o.truecolor, c.truecolor) << c.what;
    EXPECT_TRUE(o.utf8) << c.what;
}

TerminalFacts facts(const char* term, const char* in_screen, const char* in_tmux, const char* colorterm) {
    TerminalFacts f;
    f.term = term;
    f.sty = in_screen;
    f.tmux = in_tmux;
    f.colorterm = colorterm;
    f.utf8 = true;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Kind,
    ::testing::Values(
        KindCase{"an emulator that says truecolor", facts("xterm-256color", "", "", "truecolor"), "xterm-256color", true},
        KindCase{"24bit says the same", facts("xterm-256color", "", "", "24bit"), "xterm-256color", true},
        KindCase{"no COLORTERM", facts("xterm-256color", "", "", ""), "xterm-256color", false},
        KindCase{"another COLORTERM", facts("xterm-256color", "", "", "yes"), "xterm-256color", false},
        KindCase{"terminfo says RGB", facts("xterm-direct", "", "", ""), "xterm-direct", true},
        KindCase{"screen named xterm by a screenrc", facts("xterm-256color", sty, "", "truecolor"), "screen", false},
        KindCase{"screen's own name is kept", facts("screen.xterm-256color", sty, "", "truecolor"),
                 "screen.xterm-256color", false},
        KindCase{"screen reached over ssh", facts("screen-256color", "", "", "truecolor"), "screen-256color", false},
        KindCase{"tmux under screen's name", facts("screen-256color", "", tmux, "truecolor"), "screen-256color", true},
        KindCase{"tmux", facts("tmux-256color", "", tmux, "truecolor"), "tmux-256color", true},
        KindCase{"tmux inside screen", facts("tmux-256color", sty, tmux, "truecolor"), "screen", false},
        KindCase{"COLORTERM passed on to a terminal without colours", facts("vt100", "", "", "truecolor"), "vt100",
                 false},
        KindCase{"COLORTERM for a terminal without an entry", facts("no-such-terminal", "", "", "truecolor"),
                 "no-such-terminal", false}));

// Runs on by wrapping only where terminfo has both am and xenl: a terminal that wraps at
// once after the last column (dumb) or has no entry gets explicit moves.
TEST(Kind, WrapsOnlyWithAutomaticMarginsThatWait) {
    const std::pair<const char*, bool> cases[] = {{"xterm-256color", true}, {"screen", true}, {"tmux-256color", true},
                                                  {"linux", true}, {"dumb", false}, {"no-such-terminal", false}};
    for (auto [term, wraps] : cases) EXPECT_EQ(render_options_for(facts(term, "", "", "")).wraps, wraps) << term;
}

struct Utf8Case {
    std::optional<bool> answer;
    bool locale_utf8;
    bool utf8;
};

TEST(Kind, TheTerminalsAnswerWinsOverTheLocaleAndWithoutUtf8ComesTheLineSet) {
    const Utf8Case cases[] = {{true, false, true}, {false, true, false}, {std::nullopt, true, true},
                              {std::nullopt, false, false}};
    for (const Utf8Case& c : cases) {
        TerminalFacts f = facts("xterm-256color", "", "", "");
        f.utf8 = c.answer;
        f.locale_utf8 = c.locale_utf8;
        const RenderOptions o = render_options_for(f);
        EXPECT_EQ(o.utf8, c.utf8);
        if (!c.utf8) {
            const auto info = TermInfo::load("xterm-256color");
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(o.acsc, info->text(TermInfo::Text::acsc).value_or(""));
            EXPECT_EQ(o.smacs, "\x1b(0");
            EXPECT_EQ(o.rmacs, "\x1b(B");
        }
    }
    // Inside screen its own set: shifted in and out, made ready once.
    TerminalFacts f = facts("xterm-256color", sty, "", "");
    f.utf8 = false;
    const RenderOptions o = render_options_for(f);
    EXPECT_EQ(o.smacs, "\x0e");
    EXPECT_EQ(o.rmacs, "\x0f");
    EXPECT_EQ(o.enacs, "\x1b(B\x1b)0");
}

}  // namespace
}  // namespace console
