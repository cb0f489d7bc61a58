// One scripted session under several TERM values, each sending its own terminal's
// function-key strings as terminfo gives them: every terminal reaches the same screens.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vterm_session.h"

// Last: its capability names are macros.
#include <term.h>

namespace {

// Also the working directory of every session started here, so the program finds itself in the
// same place wherever the tests are launched.
const std::string data_dir = std::string(TOLVANES_SOURCE_DIR) + "/data";
// Milliseconds, given afresh to each wait. It is an upper limit: a wait returns as soon as its
// condition holds.
constexpr int kWait = 8000;

struct FunctionKeys {
    std::string f1, f2, f10;
};

// The key strings terminfo holds for this terminal; fails the test when one is missing.
FunctionKeys keys_from_terminfo(const std::string& term) {
    // With a status pointer passed, setupterm returns ERR for an unknown terminal; with a null one
    // it would print a message and exit the whole test process.
    int status = 0;
    if (setupterm(term.c_str(), STDERR_FILENO, &status) < 0) {  // ERR
        ADD_FAILURE() << "no terminfo entry for " << term;
        return {};
    }
    auto cap = [&](const char* name) {
        // A writable copy, for curses headers that declare tigetstr with a plain char*. Eight
        // bytes hold "kf10" and its terminator; a name longer than seven characters would be cut.
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s", name);
        const char* s = tigetstr(buf);
        // tigetstr has two failure values: null for a capability the terminal lacks, and -1 cast
        // to a pointer for a name that is not a string capability.
        if (s == nullptr || s == reinterpret_cast<char*>(-1)) {
            ADD_FAILURE() << term << " has no " << name;
            return std::string();
        }
        return std::string(s);
    };
    FunctionKeys keys{cap("kf1"), cap("kf2"), cap("kf10")};
    // Must follow the cap calls: it frees the entry tigetstr's pointers lead into, which is why
    // cap returns std::string copies.
    del_curterm(cur_term);
    return keys;
}

// The parameter is the TERM value. GoogleTest builds a new fixture for each test, so each has its
// own Session, whose destructor kills a program still running.
class Terminal : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        keys = keys_from_terminfo(GetParam());
        // ADD_FAILURE in keys_from_terminfo lets execution go on, so this fatal check ends SetUp
        // before anything is started, and GoogleTest then skips the test body.
        ASSERT_FALSE(keys.f1.empty() || keys.f2.empty() || keys.f10.empty());
        s.start({TOLVANES_BINARY}, {{"TERM", GetParam()}, {"COLORTERM", std::nullopt}}, data_dir);
    }
    void past_title() { ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump(); }
    void at_menu_prompt(int page) {
        ASSERT_TRUE(s.wait_for_row_contains(4, "Page " + std::to_string(page), kWait)) << s.dump();
        // The text alone is not enough: the wait goes on while the first cell of "Choose" still
        // blinks, and both are read from the same state of the screen.
        ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait))
            << s.dump();
    }
    FunctionKeys keys;
    e2e::Session s;
};

TEST_P(Terminal, HelpMenuReaderAndBackWithItsOwnKeyStrings) {
    past_title();
    s.send(keys.f10);
    ASSERT_TRUE(s.wait_for_text(3, 6, "[ TOLVANES HELP SCREEN ]", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(24, 45, 5) == "Press" && !s.cell(24, 45).blink; }, kWait));
    s.send("\r");
    at_menu_prompt(1);
    s.send("5\r");
    // The corner glyph is three bytes in UTF-8 but one cell; wait_for_text counts code points, so
    // it compares 14 cells here.
    ASSERT_TRUE(s.wait_for_text(3, 1, "╒[ The Sower ]", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(24, 30, "Press F1 for MENU", kWait)) << s.dump();
    s.send(keys.f1);
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    EXPECT_NE(s.screen_text(6).find("1) Lamp Under the Basket"), std::string::npos) << s.dump();
    // signal returns false for a child that has already exited, so this also checks that the
    // program was still running in the menu.
    ASSERT_TRUE(s.signal(SIGTERM));
    auto st = s.wait_exit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->killed_by(SIGTERM)) << *st;
}

TEST_P(Terminal, F2FromTheTitleQuits) {
    past_title();
    s.send(keys.f2);
    auto st = s.wait_exit(kWait);
    ASSERT_TRUE(st.has_value()) << s.dump();
    EXPECT_TRUE(st->exited_with(0)) << *st;
    // The screen outlives the program: wait_exit drains the last output before it returns, so the
    // farewell can be read without another wait.
    EXPECT_EQ(s.text_at(11, 22, 22), "<< RETURNING to DOS >>");
}

// A terminal that answers that it edits whole columns (as xterm does) has the growing
// windows' sides moved as columns; what it shows is what a terminal without gets.
TEST(ColumnEditing, ScreensAreTheSameAsWithout) {
    struct Run {
        std::vector<std::string> screens;  // rows 2 to 25 (row 1 holds the clock), with colours
        std::string raw;
    };
    // Both runs follow one script and differ only in the device attributes answer. The checks
    // inside are EXPECTs because GoogleTest's ASSERT macros return without a value, which a lambda
    // returning a Run cannot do.
    auto run = [](const std::string& answer) {
        Run r;
        e2e::Session s;
        e2e::Options o;
        o.argv = {TOLVANES_BINARY};
        o.cwd = data_dir;
        o.env = {{"TERM", "xterm-256color"}, {"COLORTERM", std::nullopt}};
        o.device_attributes = answer;
        s.start(o);
        auto capture = [&] {
            std::string cells;
            for (int row = 2; row <= 25; ++row)
                for (int col = 1; col <= 80; ++col) {
                    const e2e::Cell c = s.cell(row, col);
                    // A blank cell in the terminal's own colours becomes " /default/default ";
                    // blinking adds a star before the closing space.
                    cells += c.glyph + "/" + c.fg.str() + "/" + c.bg.str() + (c.blink ? "*" : "") + " ";
                }
            r.screens.push_back(cells);
        };
        auto steady = [&](int row, int col, std::string_view text) {
            // The byte length serves as the cell count, so text must be plain ASCII, as it is in
            // each call below.
            return s.wait_until([&] { return s.text_at(row, col, static_cast<int>(text.size())) == text && !s.cell(row, col).blink; }, kWait);
        };
        EXPECT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
        s.send(e2e::key_f(10));
        EXPECT_TRUE(steady(24, 45, "Press")) << s.dump();
        capture();
        s.send("\r");
        EXPECT_TRUE(steady(25, 15, "Choose")) << s.dump();
        s.send("5\r");
        EXPECT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", kWait)) << s.dump();
        EXPECT_TRUE(steady(24, 30, "Press F1")) << s.dump();
        capture();
        EXPECT_TRUE(s.signal(SIGTERM));
        EXPECT_TRUE(s.wait_exit(kWait).has_value());
        r.raw = s.raw();
        return r;
    };
    const Run plain = run("");
    const Run edited = run("\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c");
    // These two bytes end the insert-column control sequence (DECIC), so their presence in the raw
    // output tells whether columns were edited. Without this pair of checks the screens could
    // match simply because both runs drew alike.
    EXPECT_EQ(plain.raw.find("'}"), std::string::npos);
    EXPECT_NE(edited.raw.find("'}"), std::string::npos);
    // Fatal, since the loop below indexes both lists. Screen 0 is the help screen, screen 1 the
    // reader.
    ASSERT_EQ(plain.screens.size(), 2u);
    ASSERT_EQ(edited.screens.size(), 2u);
    for (size_t i = 0; i < plain.screens.size(); ++i) EXPECT_EQ(edited.screens[i], plain.screens[i]) << "screen " << i;
}

INSTANTIATE_TEST_SUITE_P(Terminfo, Terminal, ::testing::Values("xterm-256color", "screen", "linux"),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so xterm-256color becomes xterm_256color.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

}  // namespace
