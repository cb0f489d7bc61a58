#include "app/title_banner.h"

namespace app {

namespace {

// Upper band: a slanted H in medium shade under a bar, then "al" in light shade.
// Lower band: V in dark shade followed by "O R I", N in full blocks followed by "E".
// Blanks inside each text are written too.
constexpr PlacedText kBanner[] = {
    {4, 10, "» »                     KING JAMES VERSION                « «"},
    {5, 11, "» »   ▒▒▒     ▒▒▒     ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀              « «"},
    {6, 12, "» »   ▒▒▒     ▒▒▒     ░░░░░   ░░                      « «"},
    {7, 19, "▒▒▒     ▒▒▒    ░░   ░░  ░░    "},
    {8, 20, "▒▒▒     ▒▒▒    ░░   ░░  ░░    "},
    {9, 21, "▒▒▒▒▒▒▒▒▒▒▒    ░░░░░░░  ░░    "},
    {10, 22, "▒▒▒     ▒▒▒    ░░   ░░  ░░    "},
    {11, 23, "▒▒▒     ▒▒▒    ░░   ░░  ░░    "},
    {12, 24, "▒▒▒     ▒▒▒    ░░   ░░  ░░░░░░"},
    {13, 25, "▒▒▒     ▒▒▒    ░░   ░░  ░░░░░░"},
    {16, 21, "▓▓    ▓▓                 ██     ██"},
    {17, 21, "▓▓    ▓▓                 ███    ██"},
    {18, 21, " ▓▓  ▓▓                  ██ █   ██"},
    {19, 21, " ▓▓  ▓▓ O R I            ██  █  ██  E"},
    {20, 21, "  ▓▓▓▓                   ██   █ ██"},
    {21, 21, "  ▓▓▓▓                   ██    ███"},
    {22, 21, "   ▓▓                    ██     ██"},
    {23, 21, "   ▓▓                    ██     ██"},
    {16, 62, "(WINDOWS Created"},
    {17, 65, "using KERVIX)"},
};

// The banner's letters and arrows that are part of its picture, not words to read out.
constexpr PlacedText kPictures[] = {
    {4, 10, "» »"}, {4, 68, "« «"}, {5, 11, "» »"}, {5, 67, "« «"},
    {6, 12, "» »"}, {6, 66, "« «"}, {19, 29, "O R I"}, {19, 57, "E"},
};

}  // namespace

std::span<const PlacedText> title_banner() { return kBanner; }
std::span<const PlacedText> title_banner_pictures() { return kPictures; }

}  // namespace app
