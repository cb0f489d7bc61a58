// The reader application: the handlers, then one flow of screens over the state a run shares.
#pragma once

#include "console/console.h"

namespace app {

// Sets the handlers and runs the screens from the title; leaves only by ProgramExit.
[[noreturn]] void run_application(console::Console& con);

// The ending when a failure cannot be trapped: message, "Hit any key", exit status 0.
[[noreturn]] void fatal_ending(console::Console& con, int code);

}  // namespace app
