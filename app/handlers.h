// The traps the application uses, and what F1, F2, F10 and the clock's timer do.
#pragma once

#include "app/run_state.h"
#include "console/console.h"

namespace app {

// A function key's trap has the key's number.
inline constexpr int f1_trap = 1;
inline constexpr int f2_trap = 2;
inline constexpr int f10_trap = 10;
inline constexpr int clock_trap = console::timer_trap;
inline constexpr int clock_period_seconds = 10;

// Sets the handlers; each runs only while its trap is armed, at a step boundary.
// F1 returns to the selection's menu page, F10 shows the help screen and then does the
// same, F2 ends through the exit screen, and the timer redraws the clock header.
void install_handlers(console::Console& con, const RunState& run);

}  // namespace app
