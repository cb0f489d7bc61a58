// The PC text colours by name. A foreground above 15 blinks: blinking(c) is c + 16.
#pragma once

#include <optional>

namespace app::pc {

constexpr int black = 0;
constexpr int blue = 1;
constexpr int green = 2;
constexpr int cyan = 3;
constexpr int red = 4;
constexpr int magenta = 5;
constexpr int brown = 6;
constexpr int grey = 7;
constexpr int dark_grey = 8;
constexpr int light_blue = 9;
constexpr int light_green = 10;
constexpr int light_cyan = 11;
constexpr int light_red = 12;
constexpr int light_magenta = 13;
constexpr int yellow = 14;
constexpr int white = 15;

constexpr int blinking(int colour) { return colour + 16; }

// The arguments of one set_colors call; a part left out keeps its current value.
struct Colours {
    std::optional<int> foreground;
    std::optional<int> background;
    std::optional<int> border;
};

}  // namespace app::pc
