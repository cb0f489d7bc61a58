// Event traps: holds, merging, queue order, the timer's rhythm, and pauses in ticks.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/error.h"
#include "console/events.h"
#include "support/error_of.h"
#include "support/sim.h"

using console::Events;
using console::TrapState;
using console::timer_trap;

namespace {

// One step boundary, as the console makes it.
void boundary(Events& e) {
    // Recording goes first, so that a key captured or an expiry reached just before this boundary
    // can already be served at it.
    e.record();
    e.run_one();
}

TEST(Events, RegistrationArmsNothingAndAnOffTrapRecordsNothing) {
    Events e;
    int runs = 0;
    e.set_key_handler(1, [&] { ++runs; });
    e.set_timer_handler(10, [&] { ++runs; }, 0);
    EXPECT_EQ(e.state(1), TrapState::off);
    EXPECT_FALSE(e.captures_key(1));
    EXPECT_EQ(e.next_expiry_tick(), std::nullopt);
    e.capture_key(1);
    boundary(e);
    EXPECT_EQ(runs, 0);
}

// Trap numbers other than the timer (0) and the keys 1 to 10 are refused with error 5 by
// every call that names a trap, and change nothing; the keyboard side ignores them.
TEST(Events, ATrapNumberOutOfRangeRaisesErrorFiveAndChangesNothing) {
    constexpr int illegal = console::err::illegal_function_call;
    // -1 and 11 lie just outside the valid range of 0 to 10.
    for (int bad : {-1, 11, 12, 255, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(bad);
        Events e;
        int runs = 0;
        e.set_key_handler(1, [&] { ++runs; });
        e.arm(1, 0);
        EXPECT_EQ(sim::error_of([&] { e.arm(bad, 0); }), illegal);
        EXPECT_EQ(sim::error_of([&] { e.disarm(bad); }), illegal);
        EXPECT_EQ(sim::error_of([&] { e.state(bad); }), illegal);
        EXPECT_EQ(sim::error_of([&] { e.remembered(bad); }), illegal);
        EXPECT_EQ(sim::error_of([&] { e.set_key_handler(bad, [] {}); }), illegal);
        EXPECT_FALSE(e.captures_key(bad));
        e.capture_key(bad);
        EXPECT_FALSE(e.has_unrecorded());

        // After all the refused calls, trap 1 must still be armed and still run its own handler,
        // not the empty one offered with the bad number.
        EXPECT_EQ(e.state(1), TrapState::armed);
        e.capture_key(1);
        boundary(e);
        EXPECT_EQ(runs, 1);
    }
    // The timer has no key: naming it as one is refused too.
    Events e;
    EXPECT_EQ(sim::error_of([&] { e.set_key_handler(timer_trap, [] {}); }), illegal);
    EXPECT_FALSE(e.captures_key(timer_trap));
}

TEST(Events, AKeyAndATimerExpiryAtOneBoundaryRunTheKeyFirstWithTheTimerInsideIt) {
    Events e;
    std::vector<std::string> log;
    e.set_timer_handler(10, [&] { log.push_back("timer"); }, 0);
    e.set_key_handler(1, [&] {
        log.push_back("F1 begins");
        boundary(e);  // the handler's own first step
        log.push_back("F1 ends");
    });
    e.arm(1, 0);
    e.arm(timer_trap, 0);
    e.capture_key(1);
    // Ten seconds are 182 ticks, so the first expiry falls due together with the key press. While
    // F1's handler runs only its own trap is held, which lets the timer in at the boundary inside
    // it.
    e.advance_to(182);
    boundary(e);
    EXPECT_EQ(log, (std::vector<std::string>{"F1 begins", "timer", "F1 ends"}));
}

TEST(Events, EventsDuringTheirOwnHandlerMergeIntoOneRunAfterIt) {
    Events e;
    int runs = 0;
    int64_t now = 0;
    e.set_timer_handler(10, [&] {
        ++runs;
        if (runs == 1) {
            // From 182 the clock moves to 546, passing the expiries at 364 and 546. The boundary
            // below finds the timer's trap held, so runs stays at 1 until this handler has
            // returned.
            now += 2 * 182;  // expires twice while its handler runs
            e.advance_to(now);
            boundary(e);
        }
    }, 0);
    e.arm(timer_trap, 0);
    now = 182;
    e.advance_to(now);
    boundary(e);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(e.state(timer_trap), TrapState::armed);
    boundary(e);
    EXPECT_EQ(runs, 2);
    // A third boundary finds nothing, which shows that the two expiries became one run.
    boundary(e);
    EXPECT_EQ(runs, 2);
}

TEST(Events, RepeatedPressesOfAHeldKeyRunItsHandlerExactlyOnceMore) {
    Events e;
    int runs = 0;
    e.set_key_handler(10, [&] {
        // Only the first run sends more presses; otherwise each run would call for another and the
        // count would never settle.
        if (++runs == 1) {
            for (int i = 0; i < 5; ++i) e.capture_key(10);  // auto-repeat
            boundary(e);
        }
    });
    e.arm(10, 0);
    EXPECT_TRUE(e.captures_key(10));
    e.capture_key(10);
    boundary(e);
    boundary(e);
    boundary(e);
    EXPECT_EQ(runs, 2);
}

TEST(Events, AnEventRememberedWhenItsTrapIsDisarmedIsNeverServiced) {
    Events e;
    int runs = 0;
    e.set_key_handler(1, [&] { ++runs; });
    e.set_key_handler(2, [&] {
        e.capture_key(1);
        e.record();  // F1 is held back: F2's handler is running
        e.disarm(1);
    });
    e.arm(1, 0);
    e.arm(2, 0);
    e.capture_key(2);
    e.capture_key(1);
    e.record();
    e.disarm(1);  // F1 was due; disarming drops it from the queue
    // Arming again gives the check its force: had the dropped event survived, the armed trap would
    // now run it.
    e.arm(1, 0);
    e.run_one();
    boundary(e);
    boundary(e);
    EXPECT_EQ(runs, 0);
}

TEST(Events, AHandlerAbandonedByAFailureEndsItsHold) {
    Events e;
    e.set_timer_handler(10, [] { console::raise_error(53); }, 0);
    e.arm(timer_trap, 0);
    e.advance_to(182);
    e.record();
    EXPECT_THROW(e.run_one(), console::ConsoleError);
    // The exception passes through run_one, yet the trap must be back to armed, or a single
    // failure would silence the timer for good.
    EXPECT_EQ(e.state(timer_trap), TrapState::armed);
}

TEST(Events, NothingIsServicedWhileTheErrorHandlerRunsButEventsAreStillRecorded) {
    Events e;
    int runs = 0;
    e.set_key_handler(1, [&] { ++runs; });
    e.arm(1, 0);
    e.begin_error(53);
    e.capture_key(1);
    boundary(e);
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(e.any_due());
    e.end_error();
    // There is no second record here, so the handler can only run from the event recorded while
    // the error was being handled.
    e.run_one();
    EXPECT_EQ(runs, 1);
}

TEST(Events, TheTimerKeepsItsRhythmFromArming) {
    Events e;
    e.set_timer_handler(10, [] {}, 0);
    e.arm(timer_trap, 1000);
    EXPECT_EQ(e.next_expiry_tick(), 1182);
    // 1182 + 182 gives 1364; counting from the late tick 1232 would give 1414 and let the rhythm
    // drift.
    e.advance_to(1182 + 50);  // serviced late: the next expiry still counts from the last one
    EXPECT_EQ(e.next_expiry_tick(), 1364);
    e.arm(timer_trap, 1300);  // arming while armed does not restart the count
    EXPECT_EQ(e.next_expiry_tick(), 1364);
    // At tick 1910 the expiries at 1364, 1546, 1728 and 1910 have all been reached, so the next is
    // at 2092.
    e.advance_to(1364 + 182 * 3);  // several overdue expiries merge into one
    EXPECT_EQ(e.next_expiry_tick(), 1364 + 182 * 4);
    e.disarm(timer_trap);
    EXPECT_FALSE(e.has_unrecorded());  // the unrecorded expiry is dropped
    e.arm(timer_trap, 5000);
    EXPECT_EQ(e.next_expiry_tick(), 5182);
}

TEST(Events, PeriodInTicksRoundsEighteenPointTwoTicksASecond) {
    // The products are 182, 18.2 and 54.6, so the last two round to 18 and 55.
    EXPECT_EQ(Events::period_ticks(10), 182);
    EXPECT_EQ(Events::period_ticks(1), 18);
    EXPECT_EQ(Events::period_ticks(3), 55);
    // The refused periods are zero and one second more than a day has.
    EXPECT_THROW(Events().set_timer_handler(0, [] {}, 0), console::ConsoleError);
    EXPECT_THROW(Events().set_timer_handler(86401, [] {}, 0), console::ConsoleError);
}

struct PauseCase {
    int seconds;
    int64_t start_ns;
};

class Pause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(Pause, EndsAtTheEighteenNthTickAfterTheCall) {
    const PauseCase& c = GetParam();
    sim::Host host;
    console::Console con(host, host);
    host.advance_to(c.start_ns);
    int64_t start_tick = console::tick_of_ns(c.start_ns);
    con.pause_seconds(c.seconds);
    // A pause counts 18 ticks a second, not 18.2: two seconds are 36 ticks. The expected end is
    // the time of a whole tick, not the start plus a duration. A pause of zero must not even wait
    // for the next tick, so there the clock stays at start_ns.
    int64_t ticks = c.seconds == 0 ? 0 : 18LL * c.seconds;
    EXPECT_EQ(host.monotonic_ns(), c.seconds == 0 ? c.start_ns : console::ns_of_tick(start_tick + ticks));
}

INSTANTIATE_TEST_SUITE_P(Table, Pause,
                         ::testing::Values(PauseCase{0, 123 * sim::ms}, PauseCase{1, 0}, PauseCase{1, 30 * sim::ms},
                                           PauseCase{2, 7 * sim::sec + 1}, PauseCase{2, 3000 * sim::sec + 7}),
                         [](const auto& info) {
                             // The start time is part of the name because several cases share the
                             // same number of seconds, and test names must be unique.
                             return std::to_string(info.param.seconds) + "_seconds_from_" +
                                    std::to_string(info.param.start_ns) + "_ns";
                         });

TEST(Pause, AnArmedKeyPressedDuringAPauseRunsOnlyAfterIt) {
    sim::Host host;
    console::Console con(host, host);
    // -1 stands for "has not run", as the host's clock does not give a negative time here.
    int64_t ran_at = -1;
    con.set_key_handler(1, [&] { ran_at = host.monotonic_ns(); });
    con.arm_trap(1);
    host.at(500 * sim::ms, sim::f(1));
    con.pause_seconds(2);
    EXPECT_EQ(ran_at, -1);
    int64_t after_pause = host.monotonic_ns();
    // No time passes between the pause and this call, so the handler must see exactly the time at
    // which the pause ended.
    con.service_events();
    EXPECT_EQ(ran_at, after_pause);
}

TEST(Pause, AnyOtherKeyPressedDuringAPauseWaitsForTheNextKeyRead) {
    sim::Host host;
    console::Console con(host, host);
    host.at(500 * sim::ms, sim::f(1) + "x");  // F1's trap is off: it is an ordinary key
    con.pause_seconds(1);
    // A function key is read as two characters, a NUL and a second one. The length is given
    // because a string built from the literal alone would stop at the NUL.
    EXPECT_EQ(con.read_key(), std::string("\0;", 2));
    EXPECT_EQ(con.read_key(), "x");
    // With both keys taken, the read returns an empty string instead of waiting.
    EXPECT_EQ(con.read_key(), "");
}

}  // namespace
