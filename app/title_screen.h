// The title screen: the framed banner, the author lines and the key hints.
#pragma once

#include "app/screens.h"
#include "console/console.h"

namespace app {

// Draws the title, arms F10 and F2 after a second, and leads to menu page 1 on Enter.
ScreenId title_screen(console::Console& con);

}  // namespace app
