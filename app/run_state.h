// What the screens of one run share.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/colours.h"

namespace app {

struct RunState {
    // The entry chosen last; a menu page sets it to 0 as it is drawn. F1, F10 and the error
    // screen return to the menu page that lists it.
    int16_t selection_number = 0;
    // The chosen entry's key line and frame title, as the menu page took them from the catalogue.
    std::string_view search_key;
    std::string_view window_title;
    // The passage text's colour, carried from one page and one reading into the next.
    int16_t text_colour = pc::black;
};

}  // namespace app
