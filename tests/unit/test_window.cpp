// The framed window: frame, title, colours, shadow and the explode steps.
#include "console/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/error_of.h"
#include "support/case_name.h"

namespace {

using console::Cell;
using console::Screen;
using console::WindowParams;

// Every cell starts as '.' in 0x07, so a cell the window did not write shows.
constexpr Cell kUntouched{'.', 0x07};

// poke counts rows and columns from 1. Each call builds a separate screen, so a test can draw on
// two and compare them, or use a fresh one as the picture of an untouched screen.
Screen marked_screen() {
    Screen s;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c) s.poke(r, c, kUntouched);
    return s;
}

// l, t, r and b bound the interior; the frame lies one cell outside them. The casts keep 16 bits,
// so a value such as 258 reaches the drawing code whole and its reduction to the low eight bits
// happens there. The defaults give one draw without a shadow.
WindowParams params(int l, int t, int r, int b, std::string title = "", int style = 4, int flags = 0, int fg = 14,
                    int bg = 10) {
    WindowParams p;
    p.left = static_cast<int16_t>(l);
    p.top = static_cast<int16_t>(t);
    p.right = static_cast<int16_t>(r);
    p.bottom = static_cast<int16_t>(b);
    p.title = std::move(title);
    p.frame_style = static_cast<int16_t>(style);
    p.explode_flags = static_cast<int16_t>(flags);
    p.foreground = static_cast<int16_t>(fg);
    p.background = static_cast<int16_t>(bg);
    return p;
}

// The interior of 78 by 21 cells puts the frame in columns 1 and 80 and rows 3 and 25, the edges
// of the screen. Flag 1 makes it explode without a shadow.
const WindowParams kReader = params(2, 4, 79, 24, " The Sower ", 4, 1, 14, 10);
const WindowParams kHelp = params(6, 4, 75, 24, " TOLVANES HELP SCREEN ", 4, 1, 14, 10);
const WindowParams kExit = params(20, 4, 60, 12, "", 4, 1, 15, 4);

// Both ends are included and count from 1. The character codes become plain bytes, so frame
// characters compare equal to escapes such as \xCD.
std::string chars(const Screen& s, int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(s.cell(row, c).ch));
    return out;
}

// The grid is one flat array, row after row, indexed from 0, unlike Screen::cell. Searching row by
// row keeps text from matching across the end of one row and the start of the next.
bool contains(const Screen::Grid& g, const std::string& text) {
    for (int r = 0; r < Screen::rows; ++r) {
        std::string row;
        for (int c = 0; c < Screen::cols; ++c) row.push_back(static_cast<char>(g[r * Screen::cols + c].ch));
        if (row.find(text) != std::string::npos) return true;
    }
    return false;
}

// What one draw leaves: the cells each step wrote.
struct Steps {
    std::vector<int> cells;
    std::vector<Screen::Grid> screens;
};

// The hook runs after a step has been drawn, and s is captured by reference, so each stored grid
// is a copy of the screen as that step left it. draws receives the returned count, which tests
// compare with the number of hook calls; pass null to ignore it.
Steps draw_steps(Screen& s, const WindowParams& p, int* draws = nullptr) {
    Steps steps;
    int n = console::draw_framed_window(s, p, [&](int cells) {
        steps.cells.push_back(cells);
        steps.screens.push_back(s.cells());
    });
    if (draws) *draws = n;
    return steps;
}

TEST(FramedWindow, TheReadersWindowFillsTheScreenBelowRowTwo) {
    Screen s = marked_screen();
    int draws = 0;
    Steps steps = draw_steps(s, kReader, &draws);
    EXPECT_EQ(draws, 13);
    ASSERT_EQ(steps.cells.size(), 13u);

    // Background 10 counts as 2, its low three bits, because the top bit of the attribute means
    // blinking. The result is 2 * 16 + 14 = 46.
    const uint8_t attr = 2 * 16 + 14;  // yellow on green
    const std::string line(78, static_cast<char>(205));
    // The title has 11 characters and the brackets make it 13, so 65 of the 78 line characters
    // remain. With the two corners that fills all 80 columns.
    EXPECT_EQ(chars(s, 3, 1, 80), "\xD5[ The Sower ]" + line.substr(13) + "\xB8");
    EXPECT_EQ(chars(s, 25, 1, 80), "\xD4" + line + "\xBE");
    for (int r = 4; r <= 24; ++r)
        EXPECT_EQ(chars(s, r, 1, 80), "\xB3" + std::string(78, ' ') + "\xB3") << "row " << r;
    for (int r = 3; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.cell(r, c).attr, attr) << r << "," << c;
    for (int c = 1; c <= 80; ++c) {
        EXPECT_EQ(s.cell(1, c), kUntouched);
        EXPECT_EQ(s.cell(2, c), kUntouched);
    }

    // The first draw is one step out from the centre (8 by 3 inside); the last is the whole window.
    EXPECT_EQ(steps.cells.front(), 10 * 5);
    EXPECT_EQ(steps.cells.back(), 80 * 23);
    int total = 0;
    for (int n : steps.cells) total += n;
    // The sum pins the sizes in between. Each draw adds three columns and one row on each side
    // until the edge stops it: 10 * 5 = 50, 16 * 7 = 112, 22 * 9 = 198 and so on. Full height
    // comes at draw 10 (64 * 23) and full width at draw 13 (80 * 23).
    EXPECT_EQ(total, 11368);
}

struct ExplodeCase {
    const char* what;
    WindowParams p;
    int draws;
};

class Explode : public testing::TestWithParam<ExplodeCase> {};

TEST_P(Explode, GrowsInStepsThatEndAsTheWholeWindow) {
    const ExplodeCase& c = GetParam();
    Screen exploded = marked_screen();
    int draws = 0;
    Steps steps = draw_steps(exploded, c.p, &draws);
    EXPECT_EQ(draws, c.draws);
    EXPECT_EQ(static_cast<int>(steps.cells.size()), c.draws) << "one hook call per draw";
    for (size_t i = 1; i < steps.cells.size(); ++i) EXPECT_GE(steps.cells[i], steps.cells[i - 1]) << "draw " << i;

    // Each step covers the one before, so the end result is the window drawn once.
    WindowParams once = c.p;
    // Clearing the flags would also remove a shadow, so the cases in this table must use flag 1,
    // which has none, for the two screens to match.
    once.explode_flags = 0;
    Screen plain = marked_screen();
    EXPECT_EQ(console::draw_framed_window(plain, once), 1);
    EXPECT_EQ(exploded.cells(), plain.cells());
}

// The direction that takes longer sets the count. The reader's width starts at 8 and gains 6 a
// draw, so it is 74 at draw 12 and is cut to 78 at draw 13. The tall window's 21 rows start at 3
// and gain 2, giving 3 + 9 * 2 = 21 at draw 10. A window smaller than the first step is finished
// in one draw.
INSTANTIATE_TEST_SUITE_P(Table, Explode,
                         testing::Values(ExplodeCase{"reader", kReader, 13}, ExplodeCase{"help", kHelp, 12},
                                         ExplodeCase{"exit", kExit, 7},
                                         ExplodeCase{"one cell", params(10, 10, 10, 10, "", 4, 1), 1},
                                         ExplodeCase{"two by two", params(10, 10, 11, 11, "", 4, 1), 1},
                                         ExplodeCase{"tall and narrow", params(40, 3, 41, 23, "", 4, 1), 10}),
                         sim::NamedBy<&ExplodeCase::what>{});

TEST(FramedWindow, TheHelpTitleFirstShowsInTheFourthDraw) {
    Screen s = marked_screen();
    Steps steps = draw_steps(s, kHelp);
    ASSERT_EQ(steps.cells.size(), 12u);
    size_t first = 0;
    // first counts draws from 1, so 0 means not found yet and also ends the search at the first
    // match.
    for (size_t i = 0; i < steps.screens.size() && first == 0; ++i)
        if (contains(steps.screens[i], "[ TOLVANES HELP SCREEN ]")) first = i + 1;
    // The title has 22 characters and needs an interior of at least 25. The widths run 8, 14, 20,
    // 26, so the fourth draw is the first with room.
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(chars(s, 3, 6, 29), "[ TOLVANES HELP SCREEN ]");
}

struct TitleCase {
    const char* what;
    std::string title;
    std::string shown;  // what lies in the top row from column l; empty: no title
    int style;
};

class Title : public testing::TestWithParam<TitleCase> {};

// A title needs its length plus three cells: two brackets and at least one cell of line left over.
// In 24 columns 21 characters fit, while 22 would fill the row exactly and are dropped whole, not
// shortened.
TEST_P(Title, ShowsInBracketsOnlyWhenItFitsInsideTheTopRow) {
    const TitleCase& c = GetParam();
    Screen s = marked_screen();
    // Interior 24 cells wide: columns 10 to 33, frame in 9 and 34.
    console::draw_framed_window(s, params(10, 5, 33, 8, c.title, c.style));
    const char line = c.style == 0 ? ' ' : static_cast<char>(205);
    std::string top = std::string(24, line);
    // Replaces as many characters as it inserts, so the row stays 24 long. An empty shown leaves
    // the bare line.
    top.replace(0, c.shown.size(), c.shown);
    EXPECT_EQ(chars(s, 4, 10, 33), top);
    EXPECT_EQ(s.cell(4, 9).ch, c.style == 0 ? ' ' : 213);
    EXPECT_EQ(s.cell(4, 34).ch, c.style == 0 ? ' ' : 184);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Title,
    testing::Values(TitleCase{"21 of 24 fits", std::string(21, 'T'), "[" + std::string(21, 'T') + "]", 4},
                    TitleCase{"22 of 24 does not fit", std::string(22, 'T'), "", 4},
                    TitleCase{"empty: no brackets", "", "", 4}, TitleCase{"one character", "x", "[x]", 4},
                    TitleCase{"style 0 still shows the title", "Help", "[Help]", 0},
                    // Only the low 8 bits of the length count: 258 characters are taken as 2.
                    TitleCase{"length 258 taken as 2", "ab" + std::string(256, 'z'), "[ab]", 4}),
    sim::NamedBy<&TitleCase::what>{});

struct StyleCase {
    int style;
    std::string corners_and_lines;  // top left, line, top right, side, bottom left, bottom right
};

class FrameStyle : public testing::TestWithParam<StyleCase> {};

TEST_P(FrameStyle, DrawsItsFrameCharacters) {
    const StyleCase& c = GetParam();
    Screen s = marked_screen();
    console::draw_framed_window(s, params(10, 5, 20, 8, "", c.style));
    const std::string& f = c.corners_and_lines;
    // The interior is columns 10 to 20, 11 cells, with the frame in 9 and 21. The same line
    // character serves top and bottom, and the same side character left and right, so six
    // characters describe a style.
    EXPECT_EQ(chars(s, 4, 9, 21), f[0] + std::string(11, f[1]) + f[2]);
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(chars(s, r, 9, 21), f[3] + std::string(11, ' ') + f[3]) << "row " << r;
    EXPECT_EQ(chars(s, 9, 9, 21), f[4] + std::string(11, f[1]) + f[5]);
}

// Shared by the rows for styles 5, 255 and -1, which must draw the same frame as style 4.
const std::string kStyle4 = "\xD5\xCD\xB8\xB3\xD4\xBE";

INSTANTIATE_TEST_SUITE_P(Table, FrameStyle,
                         testing::Values(StyleCase{0, "      "}, StyleCase{1, "\xDA\xC4\xBF\xB3\xC0\xD9"},
                                         StyleCase{2, "\xC9\xCD\xBB\xBA\xC8\xBC"},
                                         StyleCase{3, "\xD6\xC4\xB7\xBA\xD3\xBD"}, StyleCase{4, kStyle4},
                                         StyleCase{5, kStyle4}, StyleCase{255, kStyle4},
                                         StyleCase{-1, kStyle4},      // low 8 bits: 255
                                         StyleCase{256 + 1, "\xDA\xC4\xBF\xB3\xC0\xD9"}),
                         [](const testing::TestParamInfo<StyleCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so -1 cannot be used as printed. The names must also differ
                             // from each other.
                             return "style_" + sim::number_name(info.param.style);
                         });

TEST(FramedWindow, ShadowFallsTwoColumnsLeftAndOneRowBelow) {
    // Foreground 30 on 12: blinking yellow on red; the shadow is yellow on black, never blinking.
    const uint8_t window_attr = 0x80 | 0x40 | 14;
    const uint8_t shadow_attr = 14;
    const int l = 10, t = 5, r = 30, b = 15;
    Screen s = marked_screen();
    EXPECT_EQ(console::draw_framed_window(s, params(l, t, r, b, "Title", 4, 2, 30, 12)), 1);

    for (int row = 1; row <= Screen::rows; ++row) {
        for (int col = 1; col <= Screen::cols; ++col) {
            bool frame = row >= t - 1 && row <= b + 1 && col >= l - 1 && col <= r + 1;
            // The shadow is the frame's rectangle moved two columns left and one row down, less
            // what the window covers. The frame spans columns 9 to 31 and rows 4 to 16, so the
            // shadow shows in columns 7 and 8 of rows 5 to 16 and in columns 7 to 29 of row 17.
            bool shadow = (row >= t && row <= b + 1 && (col == l - 3 || col == l - 2)) ||
                          (row == b + 2 && col >= l - 3 && col <= r - 1);
            Cell cell = s.cell(row, col);
            if (frame)
                EXPECT_EQ(cell.attr, window_attr) << row << "," << col;
            else if (shadow)
                EXPECT_EQ(cell, (Cell{' ', shadow_attr})) << row << "," << col;
            else
                EXPECT_EQ(cell, kUntouched) << row << "," << col;
        }
    }
    EXPECT_EQ(chars(s, t - 1, l, l + 6), "[Title]");
}

TEST(FramedWindow, ExplodeFlagsChooseStepsAndShadow) {
    // The flags do not act as separate bits: 4 shares no bit with 2 or 3, yet it casts the shadow
    // too. 257 is taken as 1. The five draws come from the height, 11 rows reached as 3, 5, 7, 9,
    // 11; the width is complete one draw earlier.
    const struct {
        int flags;
        int draws;
        bool shadow;
    } cases[] = {{0, 1, false}, {1, 5, false}, {2, 1, true}, {3, 5, true}, {4, 1, true}, {256 + 1, 5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Screen s = marked_screen();
        int draws = 0;
        Steps steps = draw_steps(s, params(10, 5, 30, 15, "", 4, c.flags, 30, 12), &draws);
        EXPECT_EQ(draws, c.draws);
        // Shadow cells are the only ones in yellow on black: every step has them, or none does.
        for (size_t i = 0; i < steps.screens.size(); ++i) {
            int shadow_cells = 0;
            for (const Cell& cell : steps.screens[i]) shadow_cells += cell.attr == 14;
            EXPECT_EQ(shadow_cells > 0, c.shadow) << "draw " << i + 1;
        }
    }
}

TEST(FramedWindow, LeavesCursorAndColoursAlone) {
    Screen s = marked_screen();
    s.set_colors(27, 4, 3);
    s.move_cursor(7, 33, 1);
    console::draw_framed_window(s, kReader);
    EXPECT_EQ(s.fg(), 27);
    EXPECT_EQ(s.bg(), 4);
    EXPECT_EQ(s.border(), 3);
    EXPECT_EQ(s.attr(), console::attribute_of(27, 4));
    EXPECT_EQ(s.row(), 7);
    EXPECT_EQ(s.col(), 33);
    EXPECT_TRUE(s.cursor_visible());
    // Writing a character shows that the next output really lands at the old position in the old
    // colours, beyond what the getters report.
    s.write_text("x", false);
    EXPECT_EQ(s.cell(7, 33), (Cell{'x', console::attribute_of(27, 4)}));
}

TEST(FramedWindow, UsesOnlyTheLowEightBitsOfEachNumber) {
    Screen plain = marked_screen();
    console::draw_framed_window(plain, kReader);
    // Each number is 256 above the reader's, so the low eight bits agree: 335 becomes 79, for
    // instance. Taken whole, these edges would lie off the screen.
    WindowParams high = params(256 + 2, 256 + 4, 256 + 79, 256 + 24, " The Sower ", 256 + 4, 256 + 1, 256 + 14,
                               256 + 10);
    Screen s = marked_screen();
    EXPECT_EQ(console::draw_framed_window(s, high), 13);
    EXPECT_EQ(s.cells(), plain.cells());
}

// An inverted rectangle (compared in the low eight bits, as drawing does) fails before
// anything is drawn: exploding, it has no centre to grow from; drawn once, no width.
struct InvertedCase {
    const char* what;
    WindowParams params;
};

class Inverted : public testing::TestWithParam<InvertedCase> {};

TEST_P(Inverted, RaisesErrorFiveAndDrawsNothing) {
    SCOPED_TRACE(GetParam().what);
    Screen s = marked_screen();
    int steps = 0;
    // The lambda captures by reference, so steps and s can still be examined after the error has
    // ended the draw.
    int code = sim::error_of(
        [&] { console::draw_framed_window(s, GetParam().params, [&](int) { ++steps; }); });
    EXPECT_EQ(code, console::err::illegal_function_call);
    EXPECT_EQ(steps, 0);
    // Compared with a fresh marked screen, so even one cell written before the error would show.
    EXPECT_EQ(s.cells(), marked_screen().cells());
}

// The last two look well ordered as plain numbers, 2 to 257 and -1 to 0. In the low eight bits
// they become 2 to 1 and 255 to 0, so the check must come after the reduction.
INSTANTIATE_TEST_SUITE_P(
    Table, Inverted,
    testing::Values(InvertedCase{"top below bottom, exploding", params(10, 20, 30, 5, "", 4, 1)},
                    InvertedCase{"right left of left, exploding", params(40, 5, 10, 20, "", 4, 1)},
                    InvertedCase{"top below bottom, one draw", params(10, 20, 30, 5, "", 4, 0)},
                    InvertedCase{"right left of left, one draw", params(40, 5, 10, 20, " T ", 4, 0)},
                    InvertedCase{"both, with the shadow", params(40, 20, 10, 5, "", 4, 3)},
                    InvertedCase{"right 257 is 1 in the low bits", params(2, 4, 257, 24, "", 4, 1)},
                    InvertedCase{"top -1 is 255 in the low bits", params(5, -1, 10, 0, "", 4, 1)}),
    sim::NamedBy<&InvertedCase::what>{});

}  // namespace
