// Waiting for Enter, and the prompt that blinks through a pause and then stands steady.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/colours.h"
#include "console/console.h"

namespace app {

// What the Enter key reads as.
inline constexpr std::string_view enter_key = "\r";

// move_cursor's visibility argument that hides the cursor.
inline constexpr int hidden_cursor = 0;

// Waits for Enter; any other key is dropped. Each key read is a step boundary.
void wait_for_enter(console::Console& con);

struct Prompt {
    int row;
    int col;
    std::optional<int> cursor;  // move_cursor's visibility argument, where the screen gives one
    pc::Colours blinking;
    pc::Colours steady;
};

// The white prompt on green at the foot of a framed window.
inline constexpr pc::Colours blinking_on_green{pc::blinking(pc::white), pc::light_green, pc::blue};
inline constexpr pc::Colours steady_on_green{pc::white, pc::light_green, pc::blue};

// The prompt blinks through a two-second pause, then is written again steady in its place.
// `write` writes it at the cursor; `after_pause`, if given, runs between the two.
void blink_then_steady(console::Console& con, const Prompt& prompt, const std::function<void()>& write,
                       const std::function<void()>& after_pause = {});

// The same for an answer line: the blinking text, then the line entry with its own steady prompt.
std::string blink_then_answer(console::Console& con, const Prompt& prompt, std::string_view blinking,
                              std::string_view steady);

}  // namespace app
