// The title screen's fixed texts: the double frame and the block-letter banner.
#pragma once

#include <span>
#include <string_view>

namespace app {

struct PlacedText {
    int row;
    int col;
    std::string_view text;  // UTF-8
};

// TITLE2's texts: the KING JAMES VERSION row, the markers and the banner spelling Halvorine.
std::span<const PlacedText> title_banner();

}  // namespace app
