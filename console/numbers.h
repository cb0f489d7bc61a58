// Turning a typed answer into a whole number.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// The number at the start of the text (0 when there is none); radix forms &H, &O, &.
// Raises error 13 for a broken type mark and error 6 beyond double precision.
double text_to_number(std::string_view text);

// Nearest signed 16-bit whole number, halves to the even neighbour; error 6 outside.
int16_t nearest_integer(double value);

}  // namespace console
