// F1, F2, F10 and the clock timer where their traps are armed, and nowhere else.
#include <gtest/gtest.h>

#include <algorithm>

#include "console/error.h"
#include "app/flow.h"
#include "support/app_run.h"
#include "support/script.h"

using sim::AppRun;
using sim::open_entry;
using sim::Shown;

namespace {

// Counts runs rather than samples, since a screen is sampled again and again while it stays up.
// The samples title, title, help, title give 2 for title and 1 for help.
int times_entered(const std::vector<Shown>& seen, Shown s) {
    int n = 0;
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] == s && (i == 0 || seen[i - 1] != s)) ++n;
    return n;
}

bool ever(const std::vector<Shown>& seen, Shown s) { return std::find(seen.begin(), seen.end(), s) != seen.end(); }

TEST(TitleKeys, F10AndF2DuringTheTitlePauseDoNothing) {
    for (int key : {10, 2}) {
        AppRun r;
        r.host.at(500 * sim::ms, sim::f(key));  // the 1-second pause runs from 0 to about 0.99 s
        r.host.then_type(sim::enter);
        r.run();
        EXPECT_FALSE(r.exited()) << "F" << key;
        // The whole history is searched because Enter would already have closed a help screen
        // opened by the early key, and the final screen alone would not show it.
        EXPECT_FALSE(ever(r.seen, Shown::help)) << "F" << key;
        EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1) << "F" << key;
    }
}

TEST(TitleKeys, F10AfterThePauseOpensHelpAndEnterLeadsToMenuPageOne) {
    AppRun r;
    r.host.then_type(sim::f(10));
    r.host.check([&] {
        const auto& s = r.screen();
        EXPECT_EQ(sim::shown(s), Shown::help);
        // The shift and mask keep the three background bits and drop the blink bit above them, so
        // an attribute of 0x1F gives 1 and one of 0x70 gives 7.
        EXPECT_EQ((s.cell(2, 1).attr >> 4) & 7, 7) << "outside the window keeps the title's grey";
        EXPECT_EQ(s.cell(1, 5).attr, console::attribute_of(15, 1)) << "the clock shows in 15 on 1";
        EXPECT_TRUE(sim::shows(s, 24, 45, "Press ENTER to continue..."));
        EXPECT_EQ(s.cell(24, 45).attr, console::attribute_of(15, 10));
    });
    r.host.then_type(sim::enter);
    r.run();
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
}

TEST(TitleKeys, F2AfterThePauseEndsThroughTheExitScreen) {
    AppRun r;
    r.host.then_type(sim::f(2));
    r.run();
    ASSERT_TRUE(r.exited());
    EXPECT_EQ(r.exit_status, 0);
    const auto& s = r.screen();
    EXPECT_EQ(sim::shown(s), Shown::exit);
    EXPECT_EQ(s.row(), 14);
    EXPECT_EQ(s.col(), 1);
    EXPECT_EQ(s.fg(), 7);
    EXPECT_EQ(s.bg(), 0);
    EXPECT_TRUE(sim::shows(s, 11, 22, "<< RETURNING to DOS >>"));
}

TEST(HelpKeys, F2OnTheHelpScreenExits) {
    AppRun r;
    r.host.then_type(sim::f(10));
    r.host.then_type(sim::f(2));
    r.run();
    EXPECT_TRUE(ever(r.seen, Shown::help));
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(sim::shown(r.screen()), Shown::exit);
}

TEST(HelpKeys, F10OnTheHelpScreenIsRememberedAndShowsHelpOnceMore) {
    AppRun r;
    r.host.then_type(sim::f(10));
    r.host.then_type(sim::f(10));
    r.host.then_type(sim::enter);
    // The first Enter leaves the help screen that the second F10 was pressed on, and the
    // remembered key brings help up again. Background 1 instead of 7 tells this second drawing
    // from the first one over the title.
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::help);
        EXPECT_EQ((r.screen().cell(2, 1).attr >> 4) & 7, 1) << "shown again, it clears in the blue it left";
    });
    r.host.then_type(sim::enter);
    r.run();
    // Equal neighbours count as one entry, so 2 also requires a different screen to have been
    // recorded between the two help screens.
    EXPECT_EQ(times_entered(r.at_waits, Shown::help), 2);
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
}

TEST(ReaderKeys, F1OnTheFirstPageOfEntry20LeadsToMenuPage2AndLeavesTheFileOpen) {
    AppRun r;
    open_entry(r, 20);
    r.host.then_type(sim::f(1));
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::menu_2);
        EXPECT_TRUE(r.con.files().is_open(1));
    });
    // The table refuses to open a number that is in use, so choosing the entry again has to get
    // past file number 1 still being open from the reading that F1 broke off.
    r.host.then_type("20" + sim::enter);
    r.run();
    // Read afresh from the start of the passage.
    EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
    EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "Matthew 25:14-30"));
}

TEST(ReaderKeys, F1DuringTheEndPromptsBlinkingLeavesButNotOnceItIsSteady) {
    // Entry 9 fits on one page: its first page is its last.
    AppRun blinking;
    open_entry(blinking, 9);
    // The condition sends F1 as soon as the prompt text is on screen, while it still blinks. The
    // second half of the test uses then_type, which delivers the key only when the reader waits at
    // the steady prompt.
    blinking.host.when(
        [&] { return sim::shows(blinking.screen(), 24, 30, "                        Press ENTER"); }, sim::f(1),
        "the end prompt");
    blinking.run();
    EXPECT_EQ(sim::shown(blinking.screen()), Shown::menu_1);

    AppRun steady;
    open_entry(steady, 9);
    steady.host.then_type(sim::f(1));
    steady.run();
    EXPECT_EQ(sim::shown(steady.screen()), Shown::reader);
}

TEST(ReaderKeys, F1PressedBeforeItIsArmedGoesToTheKeysAndIsIgnored) {
    // While the first reading's window opens, F1's trap is still off.
    AppRun r;
    open_entry(r, 1);
    // A half-opened window matches no known screen, so Shown::other marks the time before the page
    // is complete. The prompt for page 2 checked at the end shows that the key neither left the
    // reader nor turned the page.
    r.host.when(
        [&] { return sim::shown(r.screen()) == Shown::other; }, sim::f(1), "the reader's window opening");
    r.run();
    EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
    EXPECT_TRUE(sim::shows(r.screen(), 24, 30, "Press F1 for MENU or ENTER for Page 2 ..."));
}

// Leaves a reading of entry 1 with F1 on its first page, so F1 stays armed.
void leave_with_f1(AppRun& r) {
    open_entry(r, 1);
    r.host.then_type(sim::f(1));
}

TEST(ArmedF1, OnTheTitleOrTheHelpScreenLeadsToMenuPageOne) {
    AppRun title;
    leave_with_f1(title);
    title.host.then_type(sim::enter);  // page 2
    title.host.then_type(sim::enter);  // page 3
    title.host.then_type(sim::enter);  // title
    title.host.then_type(sim::f(1));
    title.run();
    EXPECT_EQ(sim::shown(title.screen()), Shown::menu_1);
    // The two are the title at the start and the one reached by Enter from menu page 3. A third
    // would mean that F1 had led through the title again.
    EXPECT_EQ(times_entered(title.at_waits, Shown::title), 2);

    AppRun help;
    leave_with_f1(help);
    for (int i = 0; i < 3; ++i) help.host.then_type(sim::enter);
    help.host.then_type(sim::f(10));
    help.host.then_type(sim::f(1));
    help.run();
    EXPECT_TRUE(ever(help.seen, Shown::help));
    EXPECT_EQ(sim::shown(help.screen()), Shown::menu_1);
}

TEST(ArmedF1, DuringAMenuLineEntryActsAfterEnterWhateverWasTyped) {
    AppRun r;
    leave_with_f1(r);
    r.host.then_type(sim::enter);  // page 2
    // F1 arrives in the middle of the answer. The trap takes it out of the key stream, so the line
    // holds 20, and its jump stays pending until the line entry ends.
    r.host.then_type("2" + sim::f(1) + "0");
    r.host.check([&] {
        // The steady prompt on page 2 ends in column 66; the answer follows it.
        EXPECT_EQ(sim::row_text(r.screen(), 25, 67, 80), "20" + std::string(12, ' '))
            << "the captured key never reached the line";
    });
    r.host.then_type(sim::enter);
    // The answer 20 would otherwise open the reader on that entry. Menu page 1 shows that the
    // pending trap goes before the answer.
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1); });
    sim::run_all(r);
}

TEST(ArmedF1, AfterAPassageReadToItsEndF1OnAMenuPageDoesNothing) {
    AppRun r;
    open_entry(r, 9);
    r.host.then_type(sim::enter);  // end of the passage: back to menu page 1
    // Reading to the end has switched the trap off, so F1 now reaches the line editor as an
    // ordinary key and is ignored there. Only 5 counts as the answer, and it opens that entry.
    r.host.then_type(sim::f(1) + "5" + sim::enter);
    r.run();
    EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
    EXPECT_TRUE(sim::shows(r.screen(), 3, 2, "[ The Sower ]"));
}

TEST(ClockTimer, RedrawsTheHeaderWhileTheReaderWaitsButNotOnTheMenuPages) {
    // Starts at 10:00:40; a minute later the waiting reader shows 10:01 and the menu still 10:00.
    AppRun reader({}, {2026, 12, 22, 10, 0, 40, 0});
    open_entry(reader, 9);
    // The arrival set for 60 s carries virtual time from 10:00:40 to 10:01:40, so the displayed
    // minute has to change once.
    reader.host.at(60 * sim::sec, "");
    reader.host.check([] {});
    reader.run();
    EXPECT_EQ(sim::row_text(reader.screen(), 1, 68, 76), " 10:01 AM");

    AppRun menu({}, {2026, 12, 22, 10, 0, 40, 0});
    menu.host.then_type(sim::enter);
    menu.host.at(60 * sim::sec, "");
    menu.run();
    EXPECT_EQ(sim::shown(menu.screen()), Shown::menu_1);
    EXPECT_EQ(sim::row_text(menu.screen(), 1, 68, 76), " 10:00 AM");
}

TEST(ClockTimer, RedrawsEvery182TicksWhileTheHelpScreenWaitsAlsoAcrossMidnight) {
    AppRun r({}, {2026, 12, 31, 23, 59, 30, 0});
    std::vector<int64_t> redraw_ticks;
    r.host.then_type(sim::f(10));
    // A marker in the header's time field is overwritten by each redraw.
    r.host.on_wait = [&] {
        // Each look leaves the marker behind, so a cell without it means the header was drawn
        // since the last look. The wait for a key is required so that a half-drawn help screen is
        // not counted.
        auto& s = r.con.screen();
        if (sim::shown(s) != Shown::help || !r.host.waiting_for_key()) return;
        if (s.cell(1, 70).ch != '#') redraw_ticks.push_back(console::tick_of_ns(r.host.monotonic_ns()));
        s.poke(1, 70, console::Cell{'#', 0});
    };
    r.host.at(100 * sim::sec, "");
    r.run();
    EXPECT_EQ(sim::shown(r.screen()), Shown::help);
    // At the PC's rate of about 18.2 ticks a second, 182 ticks take about 10 s, so 100 s leave
    // room for at least eight records.
    ASSERT_GE(redraw_ticks.size(), 8u);
    // Record 0 is the first look at the help screen, not a timer redraw, so its distance to record
    // 1 is arbitrary. The first true interval runs from record 1 to record 2.
    for (size_t i = 2; i < redraw_ticks.size(); ++i)
        EXPECT_EQ(redraw_ticks[i] - redraw_ticks[i - 1], 182) << "redraw " << i;
    EXPECT_EQ(sim::row_text(r.screen(), 1, 5, 14), "01-01-2027");
}

TEST(FatalEnding, WritesTheMessageWaitsForAKeyAndExitsWithStatusZero) {
    AppRun r;
    // The key has to be queued first, because the call below waits for it and does not return. It
    // is called directly, not through run(), so that ProgramExit reaches the catch here.
    r.host.then_type("x");
    try {
        app::fatal_ending(r.con, 53);
        FAIL() << "the fatal ending returned";
    } catch (const console::ProgramExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    const auto& s = r.screen();
    bool message = false, hint = false;
    // Both texts are searched for on all 25 rows, so the test does not depend on where the cursor
    // stood when the message was written.
    for (int row = 1; row <= 25; ++row) {
        std::string text = sim::row_text(s, row);
        message |= text.starts_with("File not found in line 0 of module TOLVANES at address ");
        hint |= text.starts_with("Hit any key to return to system");
    }
    EXPECT_TRUE(message);
    EXPECT_TRUE(hint);
}

}  // namespace
