// While the terminal is too small for the screen, the program stands still: keys are
// dropped with a bell, and pauses and the timer wait for the screen to fit again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/events.h"
#include "support/app_run.h"
#include "support/sim.h"
#include "support/case_name.h"

using console::TermSize;
using sim::ms;
using sim::sec;

namespace {

constexpr TermSize fits{25, 80};

// One row of the table: the terminal drops to `small` at shrink_ns and is back at 25 by 80 at
// grow_ns. The rows cover too few rows, too few columns, and both at once.
struct FreezeCase {
    const char* what;
    TermSize small;
    int64_t shrink_ns, grow_ns;  // both inside a two-second pause that starts at 0
};

class PauseFreeze : public ::testing::TestWithParam<FreezeCase> {};

TEST_P(PauseFreeze, GoesOnWithTheTimeItHadLeft) {
    const FreezeCase& c = GetParam();
    sim::Host host;
    console::Console con(host, host);
    host.resize_at(c.shrink_ns, c.small);
    host.resize_at(c.grow_ns, fits);
    con.pause_seconds(2);
    // The pause lasts 36 whole ticks of program time, and the time spent small is added in full.
    // In the second row the screen is small from 1900 to 2100 ms, so the end moves by exactly 200
    // ms. A pause that began again would end later, one that ran on would end sooner.
    EXPECT_EQ(host.monotonic_ns(), console::ns_of_tick(36) + (c.grow_ns - c.shrink_ns)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, PauseFreeze,
                         ::testing::Values(FreezeCase{"one row short", {24, 80}, 500 * ms, 30 * sec},
                                           FreezeCase{"one column short", {25, 79}, 1900 * ms, 2100 * ms},
                                           FreezeCase{"both", {10, 40}, 1, 600 * sec}),
                         sim::NamedBy<&FreezeCase::what>{});

// The four keys sent at 300 ms arrive together and ring once, the "e" at 400 ms rings again, hence
// two bells. Only "a" and "f", typed while the screen fits, can still be read.
TEST(SizeNotice, KeysAtTheNoticeAreDroppedWithOneBellForEachBatch) {
    sim::Host host;
    console::Console con(host, host);
    bool f2_ran = false;
    con.set_key_handler(2, [&] { f2_ran = true; });
    // The trap must be armed, or f2_ran would stay false whatever became of the F2.
    con.arm_trap(2);
    host.at(100 * ms, "a");  // before the notice: kept
    host.resize_at(200 * ms, {24, 80});
    host.at(300 * ms, "bcd" + sim::f(2));
    host.at(400 * ms, "e");
    host.resize_at(500 * ms, fits);
    host.at(600 * ms, "f");
    con.pause_seconds(1);
    // Gives an F2 trap left pending its chance to run before f2_ran is checked.
    con.service_events();
    EXPECT_FALSE(f2_ran);
    EXPECT_EQ(host.bells, 2);
    std::string keys;
    for (std::string k; !(k = con.read_key()).empty();) keys += k;
    EXPECT_EQ(keys, "af");
}

TEST(SizeNotice, TheTimerCountdownStandsStillWhileTheNoticeShows) {
    sim::Host host;
    console::Console con(host, host);
    std::vector<int64_t> fired;
    con.set_timer_handler(1, [&] { fired.push_back(host.monotonic_ns()); });
    con.arm_trap(console::timer_trap);
    const int64_t shrink = 2500 * ms, grow = 40 * sec, end = 45 * sec;
    host.resize_at(shrink, {20, 70});
    host.resize_at(grow, fits);
    host.at(end, "x");
    while (con.read_key() != "x") con.wait_for_key_or_event();

    const int64_t period = console::ns_of_tick(console::Events::period_ticks(1));
    // With a period of about one second, two firings come before the shrink and about five between
    // 40 and 45 seconds.
    ASSERT_GE(fired.size(), 6u);
    int gaps_across = 0;
    for (size_t i = 0; i < fired.size(); ++i) {
        EXPECT_FALSE(fired[i] > shrink && fired[i] < grow) << "fired at the notice, " << fired[i];
        const int64_t gap = fired[i] - (i == 0 ? 0 : fired[i - 1]);
        // The one gap that holds the whole notice, expected to be a period plus the 37.5 seconds
        // between shrink and grow.
        const bool across = i > 0 && fired[i - 1] < shrink && fired[i] > grow;
        gaps_across += across ? 1 : 0;
        // Ticks are whole: allow the rounding of one.
        EXPECT_NEAR(gap, period + (across ? grow - shrink : 0), console::ns_of_tick(1)) << i;
    }
    EXPECT_EQ(gaps_across, 1);
}

TEST(SizeNotice, F2AtTheNoticeDoesNotQuitAndTheTitleGoesOnWhenTheScreenFits) {
    sim::AppRun r;
    const auto waiting_on_title = r.waiting_on(sim::Shown::title);
    r.host.when_resized(waiting_on_title, {24, 80}, "title waits; the terminal loses a row");
    r.host.then_type(sim::f(2), "F2 at the notice");
    bool still_running = false;
    r.host.check([&] { still_running = !r.exited(); });
    r.host.when_resized([&] { return r.host.waiting_for_key(); }, fits, "the terminal fits again");
    sim::Shown behind = sim::Shown::none;
    // Sampled before the second F2, since the run itself ends on the exit screen.
    r.host.check([&] { behind = sim::shown(r.screen()); });
    r.host.then_type(sim::f(2), "F2 when the title shows");
    r.run();
    EXPECT_TRUE(still_running);
    EXPECT_EQ(r.host.bells, 1);
    EXPECT_EQ(behind, sim::Shown::title);
    EXPECT_TRUE(r.exited());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(sim::shown(r.screen()), sim::Shown::exit);
}

}  // namespace
