// A terminal behind a slow link: the program keeps its own timing, leaves out the frames
// the link cannot carry, and the terminal still ends up showing the newest screen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/ansi_display.h"
#include "console/console.h"
#include "console/renderer.h"
#include "console/window.h"
#include "support/app_run.h"
#include "support/sim.h"

using sim::AppRun;
using sim::Shown;

namespace {

struct Outcome {
    // Each screen the program waited for a key on, with the virtual time it began to.
    std::vector<std::pair<Shown, int64_t>> key_waits;
    size_t bytes = 0;
    bool renderer_has_nothing_left = false;
};

// Title, help, menu page 1, entry 5's reader, back to the menu with F1.
Outcome session(int64_t link_bytes_per_second, sim::Output output = sim::Output::ansi) {
    AppRun run(output);
    run.host.link_bytes_per_second = link_bytes_per_second;
    Outcome out;
    bool was_waiting = false;
    run.host.on_wait = [&] {
        const bool waiting = run.host.waiting_for_key();
        if (waiting && !was_waiting) out.key_waits.emplace_back(sim::shown(run.screen()), run.host.monotonic_ns());
        was_waiting = waiting;
        // At the last wait, once the link is idle, nothing is left to send: what the
        // terminal was last sent is the newest screen.
        if (waiting && run.host.steps_left() == 0 && !run.host.output_pending())
            out.renderer_has_nothing_left = run.ansi.renderer().frame(run.con.screen(), run.host.size()).empty();
    };
    run.host.when(run.waiting_on(Shown::title), sim::f(10), "help");
    run.host.when(run.waiting_on(Shown::help), sim::enter, "menu");
    run.host.when(run.waiting_on(Shown::menu_1), "5\r", "entry 5");
    run.host.when(run.waiting_on(Shown::reader), sim::f(1), "back to the menu");
    run.host.when(run.waiting_on(Shown::menu_1), "", "end");
    run.run();
    out.bytes = run.host.output_bytes;
    // Nothing is left to send: what the terminal was last sent is the newest screen.
    return out;
}

TEST(SlowLink, LeavesOutWhatTheLinkCannotCarryButKeepsTimingAndEndsCurrent) {
    const Outcome fast = session(0);
    ASSERT_EQ(fast.key_waits.size(), 5u);
    EXPECT_TRUE(fast.renderer_has_nothing_left);
    // Shown as the grid alone, with no terminal bytes made, the program does the same.
    const Outcome grid = session(0, sim::Output::grid);
    EXPECT_EQ(grid.key_waits, fast.key_waits);
    EXPECT_EQ(grid.bytes, 0u);
    for (int64_t rate : {9600 / 10, 56000 / 10}) {
        SCOPED_TRACE(rate);
        const Outcome slow = session(rate);
        // Same screens, waited on from the same moments: the link changes nothing the
        // program does, only what reaches the terminal in between.
        EXPECT_EQ(slow.key_waits, fast.key_waits);
        EXPECT_LT(slow.bytes, fast.bytes);
        EXPECT_TRUE(slow.renderer_has_nothing_left);
    }
}

}  // namespace

namespace {

// The program ends while the link still carries an earlier frame: its last screen is sent
// all the same.
TEST(SlowLink, TheLastScreenIsSentWhenTheProgramEndsBehind) {
    AppRun run(sim::Output::ansi);
    run.host.link_bytes_per_second = 960;
    run.host.when(run.waiting_on(Shown::title), sim::f(2), "quit");
    run.run();
    ASSERT_TRUE(run.exited());
    ASSERT_TRUE(run.host.output_pending());
    run.con.finish_output();
    EXPECT_TRUE(run.ansi.renderer().frame(run.con.screen(), run.host.size()).empty());
}

}  // namespace

namespace {

// A framed window opening behind a slow link. Where the link carries the steps in the time
// they take, a step goes out only where it arrives before the window is open; where it
// cannot, the open window goes at once as one frame and no step at all, so that nothing
// holds up the finished screen. On a fast link every step goes out.
TEST(SlowLink, NoStepOfAnOpeningWindowHoldsUpTheOpenWindow) {
    struct Case {
        int64_t rate;
        bool steps;  // the link carries the steps in their time
    };
    for (const Case c : {Case{0, true}, Case{20000, true}, Case{5600, false}, Case{960, false}, Case{300, false}}) {
        SCOPED_TRACE(c.rate);
        sim::Host host;
        host.link_bytes_per_second = c.rate;
        console::AnsiDisplay display(host);
        console::Console con(host, host, display);
        con.set_colors(15, 1);
        con.clear_screen();
        con.write_text("A menu of entries", true);
        con.flush();
        while (host.output_pending()) host.advance_to(host.monotonic_ns() + sim::ms);
        const console::WindowParams window{2, 4, 79, 24, "The Sower", 4, 1, 14, 10, 0};
        // The one frame from this screen to the open window.
        console::Renderer probe = display.renderer();
        console::Screen open = con.screen();
        console::draw_framed_window(open, window);
        const size_t one_frame = probe.frame(open, host.size()).size();
        int frames = 0;
        host.on_output = [&](std::string_view) { ++frames; };
        const size_t before = host.output_bytes;
        // What was written by the first wait, right after the first step was drawn.
        std::optional<size_t> at_first_wait;
        host.on_wait = [&] {
            if (!at_first_wait) at_first_wait = host.output_bytes - before;
        };
        con.draw_framed_window(window);
        host.on_wait = nullptr;
        const size_t sent = host.output_bytes - before;
        if (c.steps) {
            EXPECT_FALSE(host.output_pending());
            EXPECT_GT(sent, one_frame);  // steps went, not only the open window
        } else {
            // Sent whole at once, and nothing after it.
            EXPECT_EQ(at_first_wait, one_frame);
            EXPECT_EQ(sent, one_frame);
        }
        if (c.rate == 0) {
            EXPECT_GE(frames, 13);
        }
        con.write_text("Its text", false);
        con.finish_output();
        EXPECT_TRUE(display.renderer().frame(con.screen(), host.size()).empty());
    }
}

}  // namespace
