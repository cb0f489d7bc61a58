// The framed windows of the reader, help and exit screens: one frame style, grown from the centre.
#pragma once

#include <cstdint>
#include <string>

#include "console/window.h"

namespace app {

struct WindowBox {
    int16_t left, top, right, bottom;
};

// A double rule above and below, single sides: ╒═╕ │ ╘═╛.
inline constexpr int16_t double_rule_frame = 4;
inline constexpr int16_t grow_from_centre = 1;

inline console::WindowParams framed_window(WindowBox box, std::string title, int16_t foreground, int16_t background) {
    console::WindowParams w;
    w.left = box.left;
    w.top = box.top;
    w.right = box.right;
    w.bottom = box.bottom;
    w.title = std::move(title);
    w.frame_style = double_rule_frame;
    w.explode_flags = grow_from_centre;
    w.foreground = foreground;
    w.background = background;
    w.video_page = 0;
    return w;
}

}  // namespace app
