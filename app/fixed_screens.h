// The help, exit and error screens, which handlers and the error trap show over any screen.
#pragma once

#include "console/console.h"

namespace app {

// Draws the help screen and returns once Enter is pressed.
void show_help_screen(console::Console& con);

// Draws the exit screen and ends the program (ProgramExit, status 0).
[[noreturn]] void show_exit_screen(console::Console& con);

// Writes the error prompt and returns once its answer line is entered.
void show_error_screen(console::Console& con);

}  // namespace app
