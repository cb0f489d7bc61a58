// The glyphs a terminal without UTF-8 gets: printable ASCII, frames and shades from its
// line-drawing set.
#include "console/ascii_glyphs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "console/cp437.h"

namespace console {
namespace {

struct GlyphCase {
    uint8_t code;
    char ascii;
    char line;  // the VT100 line-drawing name, 0 for none
};

class AsciiGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(AsciiGlyph, IsTheNearestCharacterOrLinePiece) {
    const GlyphCase& c = GetParam();
    EXPECT_EQ(cp437_ascii(c.code), c.ascii) << cp437_glyph(c.code);
    EXPECT_EQ(cp437_line_drawing(c.code), c.line) << cp437_glyph(c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AsciiGlyph,
    ::testing::Values(
        // Frames, double lines as single ones.
        GlyphCase{0xCD, '=', 'q'}, GlyphCase{0xC4, '-', 'q'}, GlyphCase{0xBA, '|', 'x'}, GlyphCase{0xB3, '|', 'x'},
        GlyphCase{0xC9, '+', 'l'}, GlyphCase{0xBB, '+', 'k'}, GlyphCase{0xC8, '+', 'm'}, GlyphCase{0xBC, '+', 'j'},
        GlyphCase{0xDA, '+', 'l'}, GlyphCase{0xBF, '+', 'k'}, GlyphCase{0xC0, '+', 'm'}, GlyphCase{0xD9, '+', 'j'},
        GlyphCase{0xD1, '+', 'w'}, GlyphCase{0xCF, '+', 'v'}, GlyphCase{0xD8, '+', 'n'}, GlyphCase{0xCC, '+', 't'},
        GlyphCase{0xB9, '+', 'u'}, GlyphCase{0xCE, '+', 'n'},
        // Shades and blocks.
        GlyphCase{0xB0, ':', 'a'}, GlyphCase{0xB1, '%', 'a'}, GlyphCase{0xB2, '#', 'a'}, GlyphCase{0xDB, '#', '0'},
        GlyphCase{0xDF, '"', 0}, GlyphCase{0xDC, '_', 0},
        // Letters lose their accents; signs and pictures take a look-alike.
        GlyphCase{0x82, 'e', 0}, GlyphCase{0x9A, 'U', 0}, GlyphCase{0xA5, 'N', 0}, GlyphCase{0xE1, 'B', 0},
        GlyphCase{0xAE, '<', 0}, GlyphCase{0xAF, '>', 0}, GlyphCase{0xF8, 'o', 0}, GlyphCase{0xF1, '+', 0},
        GlyphCase{0x01, 'o', 0}, GlyphCase{0x1A, '>', 0}, GlyphCase{0x1B, '<', 0}, GlyphCase{0x18, '^', 0},
        GlyphCase{0x07, 'o', 0}, GlyphCase{0x7F, '^', 0},
        // Blanks stay blank; ASCII is itself.
        GlyphCase{0x00, ' ', 0}, GlyphCase{0xFF, ' ', 0}, GlyphCase{'A', 'A', 0}, GlyphCase{'~', '~', 0}),
    [](const auto& info) {
        char name[8];
        std::snprintf(name, sizeof name, "code_%02X", info.param.code);
        return std::string(name);
    });

TEST(AsciiGlyphs, EveryCodeIsOnePrintableByteAndLinePiecesAreExactlyTheBoxAndShadeGlyphs) {
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<uint8_t>(code);
        const char a = cp437_ascii(c);
        EXPECT_TRUE(a >= 0x20 && a < 0x7F) << code;
        if (code >= 0x20 && code < 0x7F) {
            EXPECT_EQ(a, static_cast<char>(code));
        }
        // The glyph's code point, from its three UTF-8 bytes when it has them.
        const std::string_view g = cp437_glyph(c);
        const int point = g.size() == 3 ? (g[0] & 0x0F) << 12 | (g[1] & 0x3F) << 6 | (g[2] & 0x3F) : 0;
        const bool box = point >= 0x2500 && point <= 0x256C;
        const bool shade_or_full = (point >= 0x2591 && point <= 0x2593) || point == 0x2588;
        EXPECT_EQ(cp437_line_drawing(c) != 0, box || shade_or_full) << code << " " << g;
    }
}

}  // namespace
}  // namespace console
