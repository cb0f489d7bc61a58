// What the program needs of a terminal before it takes it: one that can place the cursor.
// TERM unset, empty or "dumb" names a terminal that shows escape sequences as text.
#pragma once

#include <optional>
#include <string>

namespace console {

// The line that says why the terminal will not do (without the program's name), or nullopt.
std::optional<std::string> unusable_terminal(const char* term);

}  // namespace console
