// The date and the 12-hour time in the top row, drawn by the screens and by the clock's timer.
#pragma once

#include "console/console.h"

namespace app {

void draw_clock_header(console::Console& con);

}  // namespace app
