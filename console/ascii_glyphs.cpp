#include "console/ascii_glyphs.h"

#include <algorithm>
#include <string_view>

namespace console {

namespace {

using namespace std::literals;

// Sixteen codes a row. The pictures of the control codes take a look-alike; letters with
// accents lose them; double lines become single; shades and blocks become '#'-like marks.
constexpr std::string_view kAscii =
    " oo****oooomfdd*"   // 0x00 blank, ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS_|^v><L-^v"   // 0x10 ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " !\"#$%&'()*+,-./"  // 0x20
    "0123456789:;<=>?"   // 0x30
    "@ABCDEFGHIJKLMNO"   // 0x40
    "PQRSTUVWXYZ[\\]^_"  // 0x50
    "`abcdefghijklmno"   // 0x60
    "pqrstuvwxyz{|}~^"   // 0x70, 0x7F ⌂
    "CueaaaaceeeiiiAA"   // 0x80 ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"   // 0x90 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--24!<>"   // 0xA0 áíóúñÑªº¿⌐¬½¼¡«»
    ":%#|++++++|+++++"   // 0xB0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++=++"   // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#_||\""  // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8fen"   // 0xE0 αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><()/~o..vn2# "sv;  // 0xF0 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ and the no-break space

// Frame pieces and shades; 0 elsewhere. Double lines take the single ones, the only kind
// the set has.
constexpr std::string_view kLines =
    "aaaxuuukkuxkjjjk"  // 0xB0 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "mvwtqnttmlvwtqnv"  // 0xC0 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "vwwmmllnnjl0\0\0\0\0"sv;  // 0xD0 ╨╤╥╙╘╒╓╫╪┘┌█, then the half blocks, which it lacks
constexpr int kLinesFrom = 0xB0;

static_assert(kAscii.size() == 256);
static_assert(kLines.size() == 0xE0 - kLinesFrom);
static_assert(std::all_of(kAscii.begin(), kAscii.end(), [](char c) { return c >= 0x20 && c < 0x7F; }),
              "only printable ASCII");

}  // namespace

char cp437_ascii(uint8_t code) { return kAscii[code]; }

char cp437_line_drawing(uint8_t code) {
    if (code < kLinesFrom || code >= kLinesFrom + kLines.size()) return 0;
    return kLines[code - kLinesFrom];
}

}  // namespace console
