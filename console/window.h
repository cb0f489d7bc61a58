// A framed window drawn straight into the screen's cells, optionally growing from its centre.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/screen.h"

namespace console {

struct WindowParams {
    int16_t left = 0, top = 0, right = 0, bottom = 0;
    std::string title;
    int16_t frame_style = 0;
    int16_t explode_flags = 0;  // bit 0: grow from the centre; above 1: shadow
    int16_t foreground = 0, background = 0;
    int16_t video_page = 0;
};

// Called after each drawn step with the number of cells it wrote, so the caller can
// show the step and pace the next one.
using WindowStepHook = std::function<void(int cells)>;

// Neither moves the cursor nor changes the current colours. Returns the number of draws.
// Raises error 5, with nothing drawn, when left > right or top > bottom (low 8 bits
// compared); cells that fall off the screen are skipped.
int draw_framed_window(Screen& screen, const WindowParams& params, const WindowStepHook& after_step = {});

}  // namespace console
