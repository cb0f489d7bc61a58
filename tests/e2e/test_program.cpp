// The built program in a pseudo-terminal under a terminal emulator, walked as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "support/temp_dir.h"
#include "vterm_session.h"

namespace fs = std::filesystem;

namespace {

// The program opens its data files by bare name, so the working directory decides which ones it
// reads; tests that need altered or absent files start it in a temporary directory instead.
const std::string data_dir = std::string(TOLVANES_SOURCE_DIR) + "/data";
constexpr int kWait = 8000;

// PC colour numbers as the ANSI colours the program sends.
constexpr int ansi_of_pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Takes PC numbers and looks up what the emulator should hold: foreground 14 becomes ANSI 11,
// background 1 becomes ANSI 4. A background is first reduced modulo 8, so 10 is checked as 2.
// Foregrounds must stay within 0 to 15, the bounds of the table.
void expect_colours(const e2e::Session& s, int row, int col, int pc_fg, int pc_bg, bool blink = false) {
    e2e::Cell c = s.cell(row, col);
    EXPECT_EQ(c.fg.ansi(), ansi_of_pc[pc_fg]) << "fg at " << row << "," << col << "\n" << s.dump();
    EXPECT_EQ(c.bg.ansi(), ansi_of_pc[pc_bg % 8]) << "bg at " << row << "," << col;
    EXPECT_EQ(c.blink, blink) << "blink at " << row << "," << col;
}

// Line editing, echo and signal keys must all be on; one of them left off means the terminal was
// not put back.
bool cooked(const termios& t) { return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG); }

class Program : public ::testing::Test {
protected:
    // COLORTERM must not announce 24-bit colour here, because expect_colours compares ANSI colour
    // numbers.
    void start(std::string cwd = data_dir, int rows = 25, int cols = 80) {
        s.start({TOLVANES_BINARY}, {{"COLORTERM", std::nullopt}}, std::move(cwd), rows, cols);
    }
    // The title's key hints appear once its pause is over and F2 and F10 are armed.
    void past_title() { ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump(); }
    // Enter on an empty prompt turns to the next page, so to_menu(3) sends one Enter at the title
    // and two at prompts. It returns only after waiting for the last prompt, so a caller can type
    // an entry number at once.
    void to_menu(int page) {
        past_title();
        s.send(e2e::enter());
        ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
        for (int p = 2; p <= page; ++p) {
            wait_for_prompt();
            s.send(e2e::enter());
            ASSERT_TRUE(s.wait_for_row_contains(4, "Page " + std::to_string(p), kWait)) << s.dump();
        }
        wait_for_prompt();
    }
    // The menu prompt stops blinking when the line entry begins.
    void wait_for_prompt() {
        // Both halves are needed: the text is already there while the prompt still blinks, and a
        // cell not yet drawn does not blink either.
        ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait))
            << s.dump();
    }
    // The program has ended, and the terminal is back in its own modes with the cursor shown.
    e2e::ExitStatus expect_ended_and_restored() {
        // The exit comes first, since modes and cursor read earlier could still be the running
        // program's. The checks are EXPECTs because ASSERT cannot be used in a function that
        // returns a value.
        auto st = s.wait_exit(kWait);
        EXPECT_TRUE(st.has_value());
        auto t = s.slave_termios();
        EXPECT_TRUE(t && cooked(*t));
        EXPECT_TRUE(s.cursor_visible());
        return st.value_or(e2e::ExitStatus{});
    }
    // GoogleTest builds a new fixture for each test, so no screen, modes or process carry over
    // from one to the next.
    e2e::Session s;
};

TEST_F(Program, TitleScreenShowsItsFrameTextsAndBlinkingHints) {
    start();
    past_title();
    EXPECT_EQ(s.cell(1, 1).glyph, "╔");
    EXPECT_EQ(s.cell(25, 80).glyph, "╝");
    expect_colours(s, 1, 1, 4, 7);
    EXPECT_EQ(s.text_at(3, 32, 21), "``TOLVANES OF JESUS''");
    expect_colours(s, 3, 32, 7, 4);
    EXPECT_EQ(s.text_at(4, 34, 18), "KING JAMES VERSION");
    expect_colours(s, 21, 56, 0, 7, true);
    // The title is drawn on the normal screen with the cursor hidden, and the window title is left
    // alone.
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_FALSE(s.altscreen());
    EXPECT_TRUE(s.titles().empty());
}

TEST_F(Program, HelpAndBackThenTheMenuPagesAndBackToTheTitle) {
    start();
    past_title();
    s.send(e2e::key_f(10));
    ASSERT_TRUE(s.wait_for_text(3, 6, "[ TOLVANES HELP SCREEN ]", kWait)) << s.dump();
    // As at the menu prompt, the end of the blinking is the sign that Enter can be sent.
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(24, 45, 5) == "Press" && !s.cell(24, 45).blink; }, kWait));
    EXPECT_EQ(s.text_at(10, 8, 58), "      ZU1.DAT       ZU11.DAT       ZU20.DAT       ZU31.DAT");
    expect_colours(s, 5, 10, 0, 10);
    expect_colours(s, 1, 5, 15, 1);
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    EXPECT_EQ(s.text_at(1, 31, 9), "Halvorine");
    expect_colours(s, 6, 5, 14, 5);
    for (int p = 2; p <= 3; ++p) {
        wait_for_prompt();
        s.send(e2e::enter());
        ASSERT_TRUE(s.wait_for_row_contains(4, "Page " + std::to_string(p), kWait)) << s.dump();
    }
    wait_for_prompt();
    // Enter on page 3, the last, leads round to the title.
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_text(3, 32, "``TOLVANES OF JESUS''", kWait)) << s.dump();
}

TEST_F(Program, Entry5ReadToItsEndReturnsToMenuPage1) {
    start();
    to_menu(1);
    s.send("5" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(3, 1, "╒[ The Sower ]", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", kWait)) << s.dump();
    expect_colours(s, 5, 4, 11, 10);
    // Each page ends in a prompt that blinks, then turns steady: for the next page, or the end.
    int pages = 1;
    // The prompt names the page to come, so with pages at 1 the loop waits for "Page 2". The bound
    // of 12 stops an entry that never ends, and the count check below then fails.
    for (; pages < 12; ++pages) {
        std::string next = "Press F1 for MENU or ENTER for Page " + std::to_string(pages + 1) + " ...";
        ASSERT_TRUE(s.wait_until(
            [&] {
                // 41 cells hold this prompt with a one-digit page number; a longer number would
                // need a wider read.
                bool more = s.text_at(24, 30, 41) == next && !s.cell(24, 30).blink;
                bool end = s.text_at(24, 54, 26) == "Press ENTER to continue..." && !s.cell(24, 54).blink;
                return more || end;
            },
            kWait))
            << s.dump();
        // Column 54 tells the two prompts apart: in the longer one, which starts at column 30, it
        // falls inside the word ENTER.
        if (s.text_at(24, 54, 5) == "Press") break;
        s.send(e2e::enter());
    }
    // Six Enters have turned the pages by now; the seventh, below, leaves the entry.
    EXPECT_EQ(pages, 7);
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
}

// A data file whose entries come after 150 MB of other lines: while the search reads them,
// the page's heading, clock and notice are already on the terminal.
TEST_F(Program, WhatThePageDrewShowsWhileALongSearchRuns) {
    const sim::TempDir temp("e2e");
    const fs::path& dir = temp.path();
    temp.copy_data(data_dir);
    {
        // The original is read whole before the same path is opened with trunc, which empties it.
        // The enclosing block closes the output, and so flushes it, before the program starts.
        std::ifstream entries(dir / "ZU1.DAT", std::ios::binary);
        const std::string rest((std::istreambuf_iterator<char>(entries)), std::istreambuf_iterator<char>());
        std::string block;
        while (block.size() < (1 << 20)) block += "A line of filler that no entry's key line matches, 64 bytes.\r\n";
        std::ofstream out(dir / "ZU1.DAT", std::ios::binary | std::ios::trunc);
        // The shift binds tighter than the comparison, so the limit is 157286400 bytes. Each block
        // is slightly over 1 MB, which makes 150 writes.
        for (size_t written = 0; written < 150u << 20; written += block.size()) out << block;
        out << rest;
    }
    start(dir.string());
    to_menu(1);
    s.send("5" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(5, 30, " *** SEARCHING *** ", kWait)) << s.dump();
    EXPECT_EQ(s.text_at(1, 32, 17), "TOLVANES OF JESUS");
    EXPECT_TRUE(std::regex_match(s.text_at(1, 5, 10), std::regex("[0-9]{2}-[0-9]{2}-[0-9]{4}"))) << s.dump();
    // These 26 cells, columns 4 to 29, end just before the notice. Blank, they prove the heading
    // was sent during the search and not along with the passage; a file searched too quickly would
    // fail here.
    EXPECT_EQ(s.text_at(5, 4, 26), std::string(26, ' ')) << "the passage is drawn already\n" << s.dump();
    // The search has to get through all the filler first, hence a limit fifteen times kWait.
    ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", 120000)) << s.dump();
}

TEST_F(Program, Entry20LeftWithF1LeadsToMenuPage2) {
    start();
    to_menu(2);
    s.send("20" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(24, 30, "Press F1 for MENU", kWait)) << s.dump();
    s.send(e2e::key_f(1));
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 2", kWait)) << s.dump();
}

TEST_F(Program, AMissingDataFileShowsTheErrorScreenThenTheMenu) {
    const sim::TempDir temp("e2e");
    const fs::path& dir = temp.path();
    // With ZU1.DAT alone, entry 11 has no file to come from, while entry 9 can still be read
    // afterwards to show that the program recovered.
    fs::copy_file(data_dir + "/ZU1.DAT", dir / "ZU1.DAT");
    start(dir.string());
    to_menu(1);
    s.send("11" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(12, 15, "An ERROR has OCCURRED --- Press ENTER for MENU...", kWait)) << s.dump();
    // Unlike the other prompts, this one is answered while it still blinks.
    EXPECT_TRUE(s.cell(12, 15).blink);
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    wait_for_prompt();
    s.send("9" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(3, 1, "╒[ The Hidden Treasure ]", kWait)) << s.dump();
}

TEST_F(Program, ANumberTooLargeShowsTheErrorScreenThenMenuPage1) {
    start();
    // Starting on page 3 makes the return to page 1 visible; from page 1 it would look the same as
    // staying put.
    to_menu(3);
    s.send("40000" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(12, 15, "An ERROR has OCCURRED", kWait)) << s.dump();
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
}

TEST_F(Program, F2FromTheTitleExitsWithStatus0AndTheTerminalRestored) {
    start();
    past_title();
    s.send(e2e::key_f(2));
    e2e::ExitStatus st = expect_ended_and_restored();
    EXPECT_TRUE(st.exited_with(0)) << st;
    // Read after the exit, so this is the screen and cursor position the program leaves behind.
    EXPECT_EQ(s.text_at(11, 22, 22), "<< RETURNING to DOS >>");
    EXPECT_EQ(s.cursor(), (e2e::Pos{14, 1}));
}

TEST_F(Program, CtrlCAtAMenuPromptBreaksAndExitsWithStatus0) {
    start();
    to_menu(1);
    // No Enter follows, so the break arrives in the middle of a line entry.
    s.send("12");
    s.send(e2e::ctrl('c'));
    ASSERT_TRUE(s.wait_for_screen_contains("*Break*", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_for_screen_contains("Hit any key to return to system", kWait)) << s.dump();
    s.pump(600);
    s.send("x");
    e2e::ExitStatus st = expect_ended_and_restored();
    // Status 0 means the program handled the key itself and was not killed by SIGINT.
    EXPECT_TRUE(st.exited_with(0)) << st;
}

TEST_F(Program, SigtermRestoresTheTerminal) {
    start();
    to_menu(1);
    ASSERT_TRUE(s.signal(SIGTERM));
    e2e::ExitStatus st = expect_ended_and_restored();
    // The program must restore the terminal and still die of the signal, so that its parent sees
    // SIGTERM and not an ordinary exit code.
    EXPECT_TRUE(st.killed_by(SIGTERM)) << st;
}

TEST_F(Program, ATerminalTooSmallShowsANoticeUntilItGrows) {
    // One row short of the 25 the title's frame takes.
    start(data_dir, 24, 80);
    ASSERT_TRUE(s.wait_for_screen_contains("80", kWait)) << s.dump();
    EXPECT_FALSE(s.find("``TOLVANES OF JESUS''").has_value());
    ASSERT_TRUE(s.resize(25, 80));
    ASSERT_TRUE(s.wait_for_text(3, 32, "``TOLVANES OF JESUS''", kWait)) << s.dump();
    // The corner on row 25 shows that the frame was drawn to the new height, without a restart or
    // a key.
    EXPECT_EQ(s.cell(25, 1).glyph, "╚");
}

}  // namespace
