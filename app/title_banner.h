// The title screen's block-letter banner, as texts placed at their rows and columns.
#pragma once

#include <span>
#include <string_view>

namespace app {

struct PlacedText {
    int row;
    int col;
    std::string_view text;  // UTF-8
};

// The KING JAMES VERSION row, the markers and the banner spelling Halvorine.
std::span<const PlacedText> title_banner();
// The parts of the banner that are picture, not words: a listener is spared them.
std::span<const PlacedText> title_banner_pictures();

}  // namespace app
