// The terminal kind from the environment: screen under any TERM, 24-bit colour only where
// it can be drawn, and UTF-8 or the line-drawing set.
#include "console/terminal_kind.h"

#include <gtest/gtest.h>

#include "console/terminfo.h"
#include "support/case_name.h"

namespace console {
namespace {

struct KindCase {
    const char* what;
    TerminalFacts facts;
    std::string term;  // what the renderer is told
    bool truecolor;
};

// STY and TMUX values in the form screen and tmux give them: a session name, and a socket path
// with two numbers after it.
constexpr const char* sty = "1234.pts-0.host";
constexpr const char* tmux = "/tmp/tmux-0/default,99,0";

class Kind : public ::testing::TestWithParam<KindCase> {};

// UTF-8 is expected in every row because facts() always has the terminal answer yes to it.
TEST_P(Kind, DecidesTheTermAndTheColours) {
    const KindCase& c = GetParam();
    const TerminalProfile o = profile_for(c.facts);
    EXPECT_EQ(o.term, c.term) << c.what;
    EXPECT_EQ(o.truecolor, c.truecolor) << c.what;
    EXPECT_TRUE(o.utf8) << c.what;
}

// Builds the facts the tables share. The UTF-8 answer is fixed here, so that no row depends on a
// locale; fields not set keep the defaults of TerminalFacts, and tests that need others change the
// returned copy.
TerminalFacts facts(const char* term, const char* in_screen, const char* in_tmux, const char* colorterm) {
    TerminalFacts f;
    f.term = term;
    f.sty = in_screen;
    f.tmux = in_tmux;
    f.colorterm = colorterm;
    f.utf8 = true;
    return f;
}

// COLORTERM alone does not decide. The same "truecolor" counts under xterm-256color, but not with
// STY set, nor under a TERM of screen-256color without TMUX, which is how screen looks from over
// ssh. With TMUX set, that same TERM keeps its colours. Where both STY and TMUX are set, screen
// wins. With STY set, a TERM that does not name screen becomes plain "screen", while
// screen.xterm-256color stays as it is.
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
                 "no-such-terminal", false}),
    sim::NamedBy<&KindCase::what>{});

// Runs on by wrapping only where terminfo has both am and xenl: a terminal that wraps at
// once after the last column (dumb) or has no entry gets explicit moves.
TEST(Kind, WrapsOnlyWithAutomaticMarginsThatWait) {
    const std::pair<const char*, bool> cases[] = {{"xterm-256color", true}, {"screen", true}, {"tmux-256color", true},
                                                  {"linux", true}, {"dumb", false}, {"no-such-terminal", false}};
    // Multiplexer variables and COLORTERM are left empty, so that TERM alone decides whether lines
    // may wrap.
    for (auto [term, wraps] : cases) EXPECT_EQ(profile_for(facts(term, "", "", "")).wraps, wraps) << term;
}

struct Utf8Case {
    // Empty when the terminal gave no answer, which is not the same as an answer of no; only then
    // does the locale count.
    std::optional<bool> answer;
    bool locale_utf8;
    bool utf8;
};

TEST(Kind, TheTerminalsAnswerWinsOverTheLocaleAndWithoutUtf8ComesTheLineSet) {
    // The first two rows set the answer against the locale, and the answer wins both times: a
    // terminal that says no gets no UTF-8 even under a UTF-8 locale. The last two have no answer
    // and follow the locale.
    const Utf8Case cases[] = {{true, false, true}, {false, true, false}, {std::nullopt, true, true},
                              {std::nullopt, false, false}};
    for (const Utf8Case& c : cases) {
        TerminalFacts f = facts("xterm-256color", "", "", "");
        f.utf8 = c.answer;
        f.locale_utf8 = c.locale_utf8;
        const TerminalProfile o = profile_for(f);
        EXPECT_EQ(o.utf8, c.utf8);
        if (!c.utf8) {
            // The map of line characters must be the one in the terminal's own entry, so it is
            // read from there and not written out here. The two switches are fixed: ESC ( 0 puts
            // the line-drawing set in G0, and ESC ( B puts ASCII back.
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
    const TerminalProfile o = profile_for(f);
    EXPECT_EQ(o.smacs, "\x0e");
    EXPECT_EQ(o.rmacs, "\x0f");
    // Puts ASCII in G0 and the line-drawing set in G1. It has to go out before the first \x0e,
    // because that byte only switches to whatever G1 holds; \x0f switches back to G0.
    EXPECT_EQ(o.enacs, "\x1b(B\x1b)0");
}

// Each ability from terminfo, less what is known of the terminal that answered and of a
// multiplexer in between; never more than terminfo declares but where the terminal itself
// says what it is.
struct ProfileCase {
    const char* what;
    const char* term;
    // Replies to the secondary attributes and version queries; `none` means the terminal stayed
    // silent.
    std::optional<std::string> attributes, version;  // what the terminal answered
    const char* in_tmux;
    const char* term_program;
    const char* konsole_version;
    // Whether erased, inserted and scrolled-in cells take the current background colour. They are
    // separate because terminals differ: konsole erases and scrolls in colour but does not insert
    // in it.
    bool erase, insert, scroll;
    TerminalProfile::Repeat repeat;
    bool blinking_blanks;  // known to blink glyphs only
    bool erase_keeps_foreground = false;  // known to erase in the pen's foreground
};

class Profile : public ::testing::TestWithParam<ProfileCase> {};

// STY is left empty throughout, so a screen can show itself here only by what it answers.
TEST_P(Profile, TakesEachAbilityFromTerminfoLessWhatIsKnown) {
    const ProfileCase& c = GetParam();
    TerminalFacts f = facts(c.term, "", c.in_tmux, "");
    f.secondary_attributes = c.attributes;
    f.terminal_version = c.version;
    f.term_program = c.term_program;
    f.konsole_version = c.konsole_version;
    const TerminalProfile p = profile_for(f);
    EXPECT_EQ(p.erase_in_colour, c.erase) << c.what;
    EXPECT_EQ(p.insert_in_colour, c.insert) << c.what;
    EXPECT_EQ(p.scroll_in_colour, c.scroll) << c.what;
    EXPECT_EQ(p.repeat, c.repeat) << c.what;
    EXPECT_EQ(p.blinking_blanks, c.blinking_blanks) << c.what;
    EXPECT_EQ(p.erase_keeps_foreground, c.erase_keeps_foreground) << c.what;
}

using Repeat = TerminalProfile::Repeat;
constexpr std::nullopt_t none = std::nullopt;

// Rows are best read in pairs. The answer "41;379;0" alone allows REP of any character, but with
// TERM_PROGRAM naming tmux the repeat falls back to ASCII and both blank-cell traits are dropped,
// as the answer may be the outer terminal's. Kitty gains erase and insert in colour once it
// answers, though its entry has no bce. rxvt-unicode answers too, yet gets no repeat, since its
// entry has no rep.
INSTANTIATE_TEST_SUITE_P(
    Table, Profile,
    ::testing::Values(
        // A terminal that says nothing may be a tmux the program cannot see: REP of ASCII only.
        ProfileCase{"xterm-256color, silent", "xterm-256color", none, none, "", "", "", true, true, true, Repeat::ascii, false},
        ProfileCase{"xterm", "xterm-256color", "41;379;0", "XTerm(379)", "", "", "", true, true, true, Repeat::any, true, true},
        ProfileCase{"VTE", "xterm-256color", "65;7006;1", none, "", "", "", true, true, true, Repeat::any, true},
        ProfileCase{"konsole by its answers", "xterm-256color", "1;115;0", "Konsole 22.12.3", "", "", "", true, false,
                    true, Repeat::any, true, true},
        ProfileCase{"konsole by its environment", "xterm-256color", none, none, "", "", "221203", true, false, true,
                    Repeat::ascii, false},
        ProfileCase{"kitty, silent: no bce", "xterm-kitty", none, none, "", "", "", false, false, false, Repeat::ascii, false},
        ProfileCase{"kitty", "xterm-kitty", "1;4000;26", "kitty(0.26.5)", "", "", "", true, true, false, Repeat::any, true,
                    true},
        ProfileCase{"mlterm", "mlterm", "24;279;0", none, "", "", "", true, true, true, Repeat::any, true},
        ProfileCase{"rxvt-unicode: no rep", "rxvt-unicode-256color", "85;95;0", none, "", "", "", true, true, true,
                    Repeat::none, false},
        ProfileCase{"a hidden tmux", "xterm-256color", "84;0;0", "tmux 3.3a", "", "", "", true, true, true,
                    Repeat::ascii, false},
        ProfileCase{"tmux that says xterm outside", "xterm-256color", "41;379;0", "XTerm(379)", "", "tmux", "", true, true,
                    true, Repeat::ascii, false},
        ProfileCase{"tmux by TMUX", "xterm-256color", none, none, tmux, "", "", true, true, true, Repeat::ascii, false},
        ProfileCase{"tmux-256color: no bce, no rep", "tmux-256color", none, none, tmux, "", "", false, false, false,
                    Repeat::none, false},
        ProfileCase{"a hidden screen", "xterm-256color", "83;40900;0", none, "", "", "", false, false, false,
                    Repeat::none, false},
        ProfileCase{"no terminfo entry", "no-such-terminal", "41;379;0", "XTerm(379)", "", "", "", false, false, false,
                    Repeat::none, true}),
    sim::NamedBy<&ProfileCase::what>{});

// The list in TOLVANES_TRICKS_OFF takes abilities away one by one or all at once; it never
// adds one, and a name it does not know changes nothing.
TEST(Profile, TricksAreTurnedOffByName) {
    TerminalFacts f = facts("xterm-256color", "", "", "truecolor");
    f.secondary_attributes = "41;379;0";
    f.edits_columns = true;
    const TerminalProfile all = profile_for(f);
    // The baseline must have these abilities first, or the checks below that they are gone would
    // pass without the list doing anything.
    ASSERT_TRUE(all.erase_in_colour && all.erase_keeps_foreground && all.wraps && all.column_edits && all.truecolor &&
                all.blinking_blanks);
    ASSERT_EQ(all.repeat, Repeat::any);

    // Names are separated by commas, and the space after one must not hide "wrap".
    f.tricks_off = "repeat, wrap";
    TerminalProfile p = profile_for(f);
    EXPECT_EQ(p.repeat, Repeat::none);
    EXPECT_FALSE(p.wraps);
    // Only the two named abilities go; the rest stay as they were.
    EXPECT_TRUE(p.erase_in_colour && p.column_edits && p.scrolls && p.shifts_cells && p.truecolor);

    f.tricks_off = "all";
    // The profile is worked out afresh from the facts each time, so what an earlier list turned
    // off does not carry over.
    p = profile_for(f);
    EXPECT_FALSE(p.erase_in_colour || p.erase_keeps_foreground || p.insert_in_colour || p.scrolls || p.shifts_cells || p.wraps ||
                 p.column_edits || p.truecolor || p.synchronized || p.blinking_blanks);
    EXPECT_EQ(p.repeat, Repeat::none);
    EXPECT_EQ(p.cursor_shapes, TerminalProfile::CursorShapes::none);

    // An unknown name followed by empty items: nothing may be lost, neither by the name nor by the
    // gaps between commas.
    f.tricks_off = "bogus,,";
    p = profile_for(f);
    EXPECT_TRUE(p.erase_in_colour && p.wraps && p.column_edits && p.truecolor);
    EXPECT_EQ(p.repeat, Repeat::any);
}

}  // namespace
}  // namespace console
