// Terminals that are not what their settings say: one that does not decode UTF-8, screen
// under another name, one whose user turned the renderer's tricks off, and keys typed before
// the program had the terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <regex>
#include <string>

#include "vterm_session.h"

namespace {

const std::string data_dir = std::string(TOLVANES_SOURCE_DIR) + "/data";
constexpr int kWait = 8000;

void end_with_sigterm(e2e::Session& s) {
    ASSERT_TRUE(s.signal(SIGTERM));
    auto st = s.wait_exit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->killed_by(SIGTERM)) << *st;
}

bool prompt_steady(e2e::Session& s) { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }

TEST(EarlyKeys, AnEnterTypedBeforeTheProgramStartedEndsTheTitlesWait) {
    e2e::Session s;
    e2e::Options o;
    o.argv = {TOLVANES_BINARY};
    o.cwd = data_dir;
    o.typed_before_start = "\r";
    s.start(o);
    // Nothing more is typed: the early Enter alone leads on to menu page 1.
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_steady(s); }, kWait)) << s.dump();
    end_with_sigterm(s);
}

TEST(NoUtf8, MenuPage1ShowsItsHeadingClockPromptAndBoxInSevenBitBytes) {
    e2e::Session s;
    e2e::Options o;
    o.argv = {TOLVANES_BINARY};
    o.cwd = data_dir;
    o.utf8 = false;  // while the locale says UTF-8: the terminal's answer counts
    o.env = {{"LANG", "C.UTF-8"}, {"COLORTERM", std::nullopt}};
    s.start(o);
    ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "TOLVANES of JESUS CHRIST      Page 1", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_steady(s); }, kWait)) << s.dump();

    EXPECT_TRUE(std::regex_search(s.screen_text(1), std::regex("[0-9]{2}-[0-9]{2}-[0-9]{4}"))) << s.dump();
    EXPECT_TRUE(std::regex_search(s.screen_text(1), std::regex("[0-9]{1,2}:[0-9]{2} [AP]M"))) << s.dump();
    EXPECT_EQ(s.text_at(25, 15, 13), "Choose number") << s.dump();
    // The page's double frame, drawn with the terminal's own single lines.
    EXPECT_EQ(s.cell(4, 1).glyph, "│") << s.dump();
    EXPECT_EQ(s.cell(4, 80).glyph, "│") << s.dump();
    const std::string top = s.screen_text(3);
    EXPECT_NE(top.find("┌──"), std::string::npos) << s.dump();

    // Only the start-up question has a byte above 0x7F: the one character it asks about,
    // chosen so that none of its bytes is a C1 control.
    std::string raw = s.raw();
    const size_t question = raw.find("\xc3\xa9\x1b[6n");
    ASSERT_NE(question, std::string::npos);
    raw.erase(question, 2);
    const auto high = std::find_if(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, raw.end()) << "a byte of 0x80 or more at " << (high - raw.begin());
    end_with_sigterm(s);
}

// Sequences that fill cells with whatever the terminal erases in: EL, ED, ECH, ICH.
bool erases(const std::string& bytes) {
    static const std::regex erase("\x1b\\[[0-9;]*[KJX@]");
    // The start's whole-screen clear is in default colours, as wanted.
    std::string rest = bytes;
    for (size_t at; (at = rest.find("\x1b[0m\x1b[H\x1b[J")) != std::string::npos;) rest.erase(at, 10);
    for (size_t at; (at = rest.find("\x1b[H\x1b[J")) != std::string::npos;) rest.erase(at, 6);
    for (size_t at; (at = rest.find("\x1b[2H\x1b[K")) != std::string::npos;) rest.erase(at, 7);
    return std::regex_search(rest, erase);
}

// TOLVANES_TRICKS_OFF=all, for a terminal that draws something wrong: every blank is
// written, nothing is repeated, scrolled, shifted or wrapped into place, and the screens come
// out the same.
TEST(TricksOff, AllOffLeavesOnlyMovesColoursAndGlyphs) {
    e2e::Session s;
    e2e::Options o;
    o.argv = {TOLVANES_BINARY};
    o.cwd = data_dir;
    o.env = {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}, {"TOLVANES_TRICKS_OFF", "all"}};
    s.start(o);
    ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_steady(s); }, kWait)) << s.dump();
    s.send("5");
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(3, "The Sower", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_for_row_contains(24, "Press F1 for MENU", kWait)) << s.dump();
    const std::string raw = s.raw();
    EXPECT_FALSE(erases(raw));
    // REP, a scrolling region, IL, DL, DCH, synchronized output, 24-bit colour, DECSCUSR.
    static const std::regex tricks(R"(\x1b\[[0-9]*b|\x1b\[[0-9]+;[0-9]+r|\x1b\[[0-9]*[LMP]|\x1b\[\?2026h|38;2;|\x1b\[[0-9]* q)");
    std::smatch m;
    EXPECT_FALSE(std::regex_search(raw, m, tricks)) << "sent " << std::regex_replace(m.str(), std::regex("\x1b"), "ESC");
    end_with_sigterm(s);
}

TEST(InsideScreen, ATermOfAnotherNameStillGetsNoErasesAndNo24BitColour) {
    e2e::Session s;
    e2e::Options o;
    o.argv = {TOLVANES_BINARY};
    o.cwd = data_dir;
    o.env = {{"TERM", "xterm-256color"}, {"STY", "4242.pts-1.host"}, {"COLORTERM", "truecolor"}};
    s.start(o);
    ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return prompt_steady(s); }, kWait)) << s.dump();
    EXPECT_EQ(s.raw().find("38;2;"), std::string::npos);
    EXPECT_EQ(s.raw().find("48;2;"), std::string::npos);
    EXPECT_FALSE(erases(s.raw()));
    EXPECT_TRUE(s.cell(6, 40).bg.ansi().has_value()) << s.cell(6, 40).bg;  // one of the 16 colours
    end_with_sigterm(s);
}

}  // namespace
