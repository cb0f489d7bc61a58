// How code page 437 is drawn on a terminal that does not decode UTF-8: frames and shades
// in the terminal's own line-drawing set where it has one, everything else as the
// nearest printable ASCII character.
#pragma once

#include <cstdint>

namespace console {

// The printable ASCII character (0x20 to 0x7E) nearest to the code's glyph.
char cp437_ascii(uint8_t code);

// The VT100 line-drawing character that draws the code's frame piece or shade (the names
// that terminfo's acsc maps), or 0 when the glyph is not one.
char cp437_line_drawing(uint8_t code);

}  // namespace console
