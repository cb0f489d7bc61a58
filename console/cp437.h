// Code page 437: every code has a glyph, including the pictures of codes 0-31 and 127.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// UTF-8 of the glyph shown for a code page 437 code.
std::string_view cp437_glyph(uint8_t code);

// The code page 437 code whose glyph is this Unicode character, or -1 when there is none.
// Control characters (below 32, and DEL) are not glyphs here: they give -1, and so do the
// pictures of codes 0-31, which would act as keys. Code 127 is typed as its glyph, U+2302.
int cp437_from_unicode(char32_t ch);

}  // namespace console
