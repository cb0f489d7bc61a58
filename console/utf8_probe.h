// Whether the terminal decodes UTF-8, asked of the terminal itself: one two-byte character
// is written at a known place and the cursor position read back. A terminal that decodes
// it moves one column; one that takes each byte for a character moves two.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace console {

namespace utf8_probe {

// The row the character is written in. Not 1: a cursor report for row 1 reads the same
// as a modified F3 key ("ESC [ 1 ; 2 R").
constexpr int row = 2;

// Hides the cursor, writes the character at the start of the row and asks for the cursor.
std::string_view question();
// Erases what the question left.
std::string_view clean_up();

// Finds the cursor report for the probe's row in what the terminal sent and takes it out,
// leaving everything else (keys typed meanwhile) in order. Its column, or nullopt when the
// bytes hold no such report yet.
std::optional<int> take_answer(std::string& input);

// What the column says: true for UTF-8, false for a terminal that shows each byte, nullopt
// when the cursor did not move as either would.
std::optional<bool> verdict(int column);

}  // namespace utf8_probe

// The locale's codeset (LC_ALL, LC_CTYPE, LANG) names UTF-8: the guess when the terminal
// does not answer.
bool locale_is_utf8();

}  // namespace console
