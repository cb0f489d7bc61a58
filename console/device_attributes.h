// What the terminal says it can do, asked with the primary device attributes request
// (DA1). Of its answer only one thing is used: whether the terminal edits whole columns
// (DECIC and DECDC, "horizontal scrolling"), which only some emulators do. Multiplexers
// answer for themselves, so inside tmux or screen the answer is theirs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

namespace device_attributes {

// ESC [ c. Asked before the cursor report of the UTF-8 question, so that a terminal that
// answers both has answered this first.
std::string_view question();
// ESC [ > c: the secondary attributes (terminal type ; version ; ...), and ESC [ > q: the
// terminal's name and version, answered as DCS > | text ST. Many terminals answer neither.
std::string_view secondary_question();
std::string_view version_question();

// Whether the parameters of an answer ("64;1;2;21") name a VT220 class or later (62 to 65)
// that lists horizontal scrolling (21).
bool edits_columns(std::string_view params);

// Finds an answer (ESC [ ? class ; extension ... c) in what the terminal sent and takes
// it out, leaving everything else in order. Whether the terminal is of the VT220 classes
// or later (62 to 65) and lists horizontal scrolling (21); nullopt when the bytes hold no
// answer.
std::optional<bool> take_answer(std::string& input);

}  // namespace device_attributes

}  // namespace console
