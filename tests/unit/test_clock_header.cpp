// The date and 12-hour time in the top row, seen on the screens of the running application.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/app_run.h"
#include "support/case_name.h"

namespace {

using console::LocalTime;
using sim::AppRun;
using sim::Shown;

// Enter reaches the title screen at exactly this virtual time. Nothing between reading it and
// drawing menu page 1's header waits, so the header reads the clock at start + 5 s to the
// millisecond; starting 5 s before a chosen time shows the header for that time.
constexpr int64_t kEnterAt = 5 * sim::sec;
constexpr int kEnterAtSeconds = 5;

LocalTime seconds_before(LocalTime t, int seconds) {
    return sim::local_time_of(sim::epoch_ms_of(t) - 1000LL * seconds);
}

struct HeaderCase {
    const char* what;
    LocalTime at;      // the clock when the header is drawn
    std::string time;  // columns 68 to 76
    std::string date;  // columns 5 to 14
};

class ClockHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ClockHeader, ShowsTheDateAndTheTimeToTheNearestSecond) {
    const HeaderCase& c = GetParam();
    AppRun r({}, seconds_before(c.at, kEnterAtSeconds));
    r.host.at(kEnterAt, sim::enter);
    r.run();
    ASSERT_EQ(sim::shown(r.screen()), Shown::menu_1);
    EXPECT_EQ(sim::row_text(r.screen(), 1, 68, 76), c.time);
    EXPECT_EQ(sim::row_text(r.screen(), 1, 5, 14), c.date);
    for (int col : {5, 14, 68, 75, 76}) EXPECT_EQ(r.screen().cell(1, col).attr, 0x1F) << "col " << col;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClockHeader,
    testing::Values(
        HeaderCase{"just after midnight", {2026, 12, 22, 0, 0, 10, 0}, " 12:00 AM", "12-22-2026"},
        HeaderCase{"noon", {2026, 12, 22, 12, 0, 0, 0}, " 12:00 PM", "12-22-2026"},
        HeaderCase{"afternoon, one digit", {2026, 12, 22, 13, 7, 0, 0}, " 1:07 PM ", "12-22-2026"},
        HeaderCase{"morning, one digit", {2026, 12, 22, 9, 5, 30, 0}, " 9:05 AM ", "12-22-2026"},
        HeaderCase{"two-digit morning hour", {2026, 12, 22, 10, 30, 0, 0}, " 10:30 AM", "12-22-2026"},
        HeaderCase{"11 PM", {2026, 12, 22, 23, 0, 0, 0}, " 11:00 PM", "12-22-2026"},
        // Hundredths of 50 or more round up, carrying into the minutes and hours.
        HeaderCase{"49 hundredths round down", {2026, 12, 22, 11, 59, 59, 49}, " 11:59 AM", "12-22-2026"},
        HeaderCase{"60 hundredths carry to noon", {2026, 12, 22, 11, 59, 59, 60}, " 12:00 PM", "12-22-2026"},
        HeaderCase{"carry from 12:59 to 1:00", {2026, 12, 22, 12, 59, 59, 50}, " 1:00 PM ", "12-22-2026"},
        HeaderCase{"last second of the day", {2026, 12, 31, 23, 59, 59, 49}, " 11:59 PM", "12-31-2026"},
        // The time wraps to midnight; the date, read as it is, is still the ending day's.
        HeaderCase{"wraps past midnight", {2026, 12, 31, 23, 59, 59, 50}, " 12:00 AM", "12-31-2026"},
        HeaderCase{"new year", {2027, 1, 1, 0, 0, 0, 0}, " 12:00 AM", "01-01-2027"},
        HeaderCase{"leading zeros in the date", {1991, 3, 7, 8, 0, 0, 0}, " 8:00 AM ", "03-07-1991"}),
    sim::NamedBy<&HeaderCase::what>{});

TEST(ClockHeaderRedraw, GoingFrom1259To100LeavesNoStaleCharacter) {
    // The help screen draws the header about 1 s after the start (12:59:51, "12:59 PM" in
    // columns 68 to 76) and the timer redraws it some 10 s later, after 13:00, in 68 to 75.
    AppRun r({}, {2026, 12, 22, 12, 59, 50, 0});
    r.host.then_type(sim::f(10));
    std::string first;
    r.host.check([&] { first = sim::row_text(r.screen(), 1, 68, 76); });
    r.host.at(15 * sim::sec, "");
    r.run();
    ASSERT_EQ(sim::shown(r.screen()), Shown::help);
    EXPECT_EQ(first, " 12:59 PM");
    EXPECT_EQ(sim::row_text(r.screen(), 1, 68, 76), " 1:00 PM ");
    // The waiting step goes on with what the header leaves: 15 on 1, row 2, column 1.
    EXPECT_EQ(r.screen().fg(), 15);
    EXPECT_EQ(r.screen().bg(), 1);
    EXPECT_EQ(r.screen().row(), 2);
    EXPECT_EQ(r.screen().col(), 1);
}

TEST(ClockHeaderRedraw, KeepsItsOwnColoursOnTheHelpAndExitScreens) {
    // The exit screen clears in 7 on 0 and the help screen in the title's colours; the header
    // still shows in 15 on 1 and the rest of row 1 keeps the screen's own colours.
    const struct {
        std::string key;
        Shown screen;
    } cases[] = {{sim::f(10), Shown::help}, {sim::f(2), Shown::exit}};
    for (const auto& c : cases) {
        SCOPED_TRACE(sim::name_of(c.screen));
        AppRun r;
        r.host.then_type(c.key);
        r.run();
        ASSERT_EQ(sim::shown(r.screen()), c.screen);
        EXPECT_EQ(sim::row_text(r.screen(), 1, 5, 14), "12-22-2026");
        EXPECT_EQ(sim::row_text(r.screen(), 1, 68, 76), " 10:00 AM");
        for (int col = 1; col <= 80; ++col) {
            bool header = (col >= 5 && col <= 14) || (col >= 68 && col <= 76);
            uint8_t attr = r.screen().cell(1, col).attr;
            if (header)
                EXPECT_EQ(attr, 0x1F) << "col " << col;
            else
                EXPECT_NE(attr, 0x1F) << "col " << col;
        }
    }
}

}  // namespace
