#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

using console::cp437_from_unicode;
using console::cp437_glyph;

namespace {

// The one code point a glyph encodes, or -1 when it is not exactly one well-formed
// UTF-8 character.
int64_t single_code_point(std::string_view s) {
    if (s.empty()) return -1;
    auto b0 = static_cast<unsigned char>(s[0]);
    size_t n = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (n == 0 || s.size() != n) return -1;
    if (n == 1) return b0;
    int64_t cp = b0 & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr int64_t min_for[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    return cp;
}

}  // namespace

// Every cell goes out as its glyph, so no glyph may be a control character.
TEST(Cp437, EveryGlyphIsOnePrintableCharacter) {
    for (int code = 0; code < 256; ++code) {
        int64_t cp = single_code_point(cp437_glyph(static_cast<uint8_t>(code)));
        ASSERT_GE(cp, 0x20) << "code " << code;
        EXPECT_FALSE(cp >= 0x7F && cp <= 0x9F) << "code " << code;
    }
}

TEST(Cp437, GlyphsAreDistinctExceptTheBlankCodeZero) {
    std::set<std::string_view> seen;
    for (int code = 1; code < 256; ++code)
        EXPECT_TRUE(seen.insert(cp437_glyph(static_cast<uint8_t>(code))).second) << "code " << code;
    EXPECT_EQ(cp437_glyph(0), " ");
}

TEST(Cp437, PicturesOfControlCodes) {
    struct Case {
        uint8_t code;
        std::string_view glyph;
    };
    const Case cases[] = {
        {1, "☺"}, {2, "☻"}, {7, "•"}, {8, "◘"}, {9, "○"}, {10, "◙"}, {13, "♪"},
        {19, "‼"}, {20, "¶"}, {21, "§"}, {26, "→"}, {27, "←"}, {31, "▼"}, {127, "⌂"},
        {255, "\u00A0"},
    };
    for (const auto& c : cases) EXPECT_EQ(cp437_glyph(c.code), c.glyph) << int(c.code);
}

// The C library's own code page 437 converter is an independent check of the printable half.
TEST(Cp437, PrintableCodesAgreeWithIconv) {
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter installed";
    for (int code = 32; code < 256; ++code) {
        if (code == 127) continue;
        char in = static_cast<char>(code);
        char buf[8];
        char* inp = &in;
        char* outp = buf;
        size_t inleft = 1, outleft = sizeof buf;
        ASSERT_NE(iconv(cd, &inp, &inleft, &outp, &outleft), static_cast<size_t>(-1));
        EXPECT_EQ(cp437_glyph(static_cast<uint8_t>(code)),
                  std::string_view(buf, sizeof buf - outleft))
            << "code " << code;
    }
    iconv_close(cd);
}

TEST(Cp437, TypableGlyphsMapBackToTheirCodes) {
    for (int code = 32; code < 256; ++code) {  // 127 included: its glyph is typed as it
        int64_t cp = single_code_point(cp437_glyph(static_cast<uint8_t>(code)));
        EXPECT_EQ(cp437_from_unicode(static_cast<char32_t>(cp)), code) << "code " << code;
    }
}

TEST(Cp437, FromUnicode) {
    struct Case {
        char32_t ch;
        int code;
    };
    const Case cases[] = {
        {U'A', 65},    {U' ', 32},     {U'é', 130},    {U'Ç', 128},      {U'─', 196},
        {U'╬', 206},   {U'█', 219},    {U'\u00A0', 255}, {U'β', 225},    {U'ß', 225},
        {U'⌂', 127},
        // Control characters, and the pictures that stand for codes 0-31, are not typed glyphs.
        {0, -1},       {U'\t', -1},    {U'\r', -1},    {0x1B, -1},       {0x7F, -1},
        {0x85, -1},    {U'☺', -1},     {U'♪', -1},     {U'▼', -1},
        // Not in the code page.
        {U'€', -1},    {U'ā', -1},     {U'😀', -1},    {0x10FFFF, -1},   {0xFFFFFFFF, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437_from_unicode(c.ch), c.code) << "U+" << std::hex << uint32_t(c.ch);
}
