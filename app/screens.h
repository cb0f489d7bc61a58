// The screens the flow runs, and how a handler leaves the one in progress.
#pragma once

#include "console/console.h"

namespace app {

enum class ScreenId { title, menu_page_1, menu_page_2, menu_page_3, reader };

// Thrown by continue_at: everything in progress is abandoned and the flow enters the screen.
struct ContinueAt {
    ScreenId screen;
};

// For handlers only (F1, F10, the error screen's return): a step boundary, then the screen,
// entered from its first step. A screen itself returns the screen that follows it.
[[noreturn]] void continue_at(console::Console& con, ScreenId screen);

// The screen of menu page 1, 2 or 3.
ScreenId menu_page_screen(int page);
// The screen of the menu page that lists the selection.
ScreenId menu_page_for(int selection);

}  // namespace app
