// The text screen's writing rules: line ends, scrolling, wrapping, the fit rule,
// control characters, colours and the cursor.
#include "console/screen.h"

#include <gtest/gtest.h>

#include "support/error_of.h"

#include <climits>
#include <optional>
#include <string>

#include "console/error.h"
#include "support/case_name.h"

namespace {

using console::Cell;
using console::Screen;
using std::nullopt;

using sim::error_of;

// The tables also use 0 in the error column, which stands for a call that error_of saw go through.
constexpr int illegal = console::err::illegal_function_call;

// A case of optional arguments by those it gives: "fg_27_bg_1", "no_arguments".
std::string arguments_name(std::initializer_list<std::pair<const char*, std::optional<int>>> args) {
    // gtest takes only letters, digits and underscores in a parameter name and needs each name
    // once in a suite. The values therefore go into the name, through number_name, because
    // std::to_string would give a minus sign for -1.
    std::string name;
    for (const auto& [what, value] : args)
        if (value) name += (name.empty() ? "" : "_") + std::string(what) + "_" + sim::number_name(*value);
    // A case that gives no argument would leave the name empty, which gtest refuses.
    return name.empty() ? "no_arguments" : name;
}

// Every row holds its own letter ('A' for row 1 ... 'Y' for row 25) in attribute 0x70,
// so a scroll, a blanked row or a stray write shows.
void mark_rows(Screen& s) {
    // The attribute is as much a part of the mark as the letter: the tests blank rows in other
    // colours, so a cell rewritten in either respect no longer compares equal.
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c) s.poke(r, c, Cell{static_cast<uint8_t>('A' + r - 1), 0x70});
}

// After n scrolls a row r of the scrolling part holds mark_of(r + n), so after one scroll row 1
// shows 'B'.
uint8_t mark_of(int row) { return static_cast<uint8_t>('A' + row - 1); }

// Compares character and attribute in all 80 columns, so a row that is blank but in the wrong
// colours does not pass.
bool row_is(const Screen& s, int row, Cell cell) {
    for (int c = 1; c <= Screen::cols; ++c)
        if (s.cell(row, c) != cell) return false;
    return true;
}

// Puts the cursor anywhere, column 81 (wrap pending) included.
void place(Screen& s, int row, int col) {
    // move_cursor refuses column 81, so that state can only be reached by writing a character into
    // column 80.
    if (col <= Screen::cols) {
        s.move_cursor(row, col);
        return;
    }
    s.move_cursor(row, Screen::cols);
    // The '#' replaces the mark in column 80 of that row. A test that compares the whole grid has
    // to take its copy after this call, as ControlChar does.
    s.put_char('#');
}

// "abc...xyzabc..." of length n: each position holds a different letter from its neighbours.
std::string letters(int n) {
    // Small letters cannot be mistaken for the capital marks of mark_rows. As 80 is no multiple of
    // 26, a wrapped text also differs from the row above it: position 80 is 'c' under the 'a' of
    // position 0.
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>('a' + i % 26));
    return out;
}

// True when the text lies in the cells from (row, col) on, continuing on the next row after column 80.
bool text_at(const Screen& s, int row, int col, const std::string& text) {
    // An empty text is found anywhere, so the cases of length 0 are decided by the cursor and the
    // scroll count alone.
    for (char ch : text) {
        // The row is tested before the cell is read, so a text expected to run on past row 25
        // gives false and not a read outside the grid.
        if (row > Screen::rows || s.cell(row, col).ch != static_cast<uint8_t>(ch)) return false;
        if (++col > Screen::cols) {
            col = 1;
            ++row;
        }
    }
    return true;
}

// --- Line end and scrolling ---------------------------------------------------------

struct LineEndCase {
    int row;
    int end_row;
    // True for row 25 as well: a line end there scrolls the rows above it and brings the cursor up
    // to row 24.
    bool scrolls;
};

class LineEnd : public testing::TestWithParam<LineEndCase> {};

// The start column is 40 in every case, so ending in column 1 shows that the line end returned the
// cursor and did not just move it down.
TEST_P(LineEnd, MovesDownOrScrollsRowsOneTo24AndNeverRow25) {
    const LineEndCase& c = GetParam();
    // Each way of ending a line follows the same rule.
    const struct {
        const char* how;
        // Lambdas without captures convert to this plain function pointer. Each one gets a fresh
        // Screen below, so one way of ending a line cannot hide the effect of another.
        void (*act)(Screen&);
    } ways[] = {
        {"write_text with line end", [](Screen& s) { s.write_text("", true); }},
        {"code 10", [](Screen& s) { s.write_text("\n", false); }},
        {"code 13", [](Screen& s) { s.write_text("\r", false); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        Screen s;
        mark_rows(s);
        // These colours differ from the 0x70 of the marks; without that, a row 24 blanked in its
        // old attribute would go unnoticed.
        s.set_colors(14, 1);
        s.move_cursor(c.row, 40);
        way.act(s);
        EXPECT_EQ(s.row(), c.end_row);
        EXPECT_EQ(s.col(), 1);
        if (c.scrolls) {
            // One scroll moves rows 2 to 24 up by one: row 1 shows 'B' and row 23 shows 'X'. Row
            // 24 must come out blank and not take the 'Y' of row 25.
            EXPECT_EQ(s.cell(1, 1).ch, mark_of(2)) << "row 1's old content is gone";
            EXPECT_EQ(s.cell(23, 80).ch, mark_of(24));
            EXPECT_TRUE(row_is(s, 24, Cell{' ', console::attribute_of(14, 1)})) << "row 24 blank in the current colours";
        } else {
            // Below row 24 only the cursor moves, so the marks must still stand in their own rows.
            for (int r = 1; r <= 24; ++r) EXPECT_EQ(s.cell(r, 1).ch, mark_of(r)) << "row " << r;
        }
        EXPECT_TRUE(row_is(s, 25, Cell{mark_of(25), 0x70})) << "row 25 is never scrolled";
    }
}

// Rows 23 and 24 are the two sides of the boundary: from 23 the cursor still has a row to go to,
// from 24 the text has to move instead.
INSTANTIATE_TEST_SUITE_P(Table, LineEnd,
                         testing::Values(LineEndCase{1, 2, false}, LineEndCase{23, 24, false},
                                         LineEndCase{24, 24, true}, LineEndCase{25, 24, true}),
                         [](const testing::TestParamInfo<LineEndCase>& info) { return "row_" + std::to_string(info.param.row); });

// --- Writing texts: wrap pending, the fit rule, the one line end ------------------------

struct WriteCase {
    const char* what;
    int row, col;  // col 81: wrap pending
    int length;
    bool line_end;
    // The place after any scrolling, not where the text was written: 80 characters with a line end
    // in row 24 are found in row 23.
    int text_row, text_col;  // where the text lies afterwards
    int end_row, end_col;
    // Read off the mark in row 1, column 80. A new case must therefore not write into column 80 of
    // row 1, or of the row that scrolls into it.
    int scrolls;
};

class WriteText : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteText, PlacesTheTextAndTheCursor) {
    const WriteCase& c = GetParam();
    Screen s;
    mark_rows(s);
    // Comes after mark_rows, which would otherwise overwrite the '#' that place leaves for a
    // pending wrap.
    place(s, c.row, c.col);
    std::string text = letters(c.length);
    s.write_text(text, c.line_end);
    EXPECT_TRUE(text_at(s, c.text_row, c.text_col, text)) << "text expected from row " << c.text_row << " col "
                                                          << c.text_col;
    EXPECT_EQ(s.row(), c.end_row);
    EXPECT_EQ(s.col(), c.end_col);
    // Column 80 of row 1 serves as the scroll counter: 'A' for none, 'B' for one. It catches a
    // second scroll that the cursor, held in row 24, would not show.
    EXPECT_EQ(s.cell(1, 80).ch, mark_of(1 + c.scrolls)) << "scrolled a different number of times";
}

// A text of at most 80 that does not fit in the rest of the row starts on the next one: 10 at
// column 75 would end in column 84, so it goes to row 6 and ends at column 11, while 6 end exactly
// in column 80. Filling column 80 leaves the cursor at 81, and a line end from there moves down
// one row, not two. In the last case the text stays in row 25, which does not scroll, though the
// cursor goes to row 24.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteText,
    testing::Values(
        WriteCase{"80 from row 25 col 1: wrap pending, no scroll", 25, 1, 80, false, 25, 1, 25, 81, 0},
        WriteCase{"80 from row 24 col 1: wrap pending, no scroll", 24, 1, 80, false, 24, 1, 24, 81, 0},
        WriteCase{"80 with line end: exactly one line end", 10, 1, 80, true, 10, 1, 11, 1, 0},
        WriteCase{"80 with line end in row 24 scrolls once", 24, 1, 80, true, 23, 1, 24, 1, 1},
        WriteCase{"10 at col 75 start on the next row", 5, 75, 10, false, 6, 1, 6, 11, 0},
        WriteCase{"6 at col 75 end in col 80", 5, 75, 6, false, 5, 75, 5, 81, 0},
        WriteCase{"78 at col 4 start on the next row", 10, 4, 78, false, 11, 1, 11, 79, 0},
        WriteCase{"77 at col 4 fill cols 4-80", 10, 4, 77, false, 10, 4, 10, 81, 0},
        WriteCase{"10 at col 75 of row 24: the new row scrolls", 24, 75, 10, false, 24, 1, 24, 11, 1},
        WriteCase{"longer than 80 from col 1 wraps", 3, 1, 100, false, 3, 1, 4, 21, 0},
        WriteCase{"one char at col 81 starts a new row", 5, 81, 1, false, 6, 1, 6, 2, 0},
        WriteCase{"empty at col 81 does nothing", 5, 81, 0, false, 5, 81, 5, 81, 0},
        WriteCase{"empty at col 81 with line end: one row down", 5, 81, 0, true, 6, 1, 6, 1, 0},
        WriteCase{"80 from row 25 with line end scrolls to row 24", 25, 1, 80, true, 25, 1, 24, 1, 1}),
    sim::NamedBy<&WriteCase::what>{});

TEST(WriteTextRules, LongerThan32767BytesIsRefusedAndWritesNothing) {
    Screen s;
    mark_rows(s);
    s.move_cursor(5, 10);
    // A full copy of the screen, so that even one character written before the length was refused
    // would show.
    Screen before = s;
    EXPECT_EQ(error_of([&] { s.write_text(std::string(32768, 'x'), true); }), illegal);
    EXPECT_EQ(s.cells(), before.cells());
    EXPECT_EQ(s.row(), 5);
    EXPECT_EQ(s.col(), 10);
    // The longest text that is accepted. It stands last because it overwrites the screen that the
    // checks above compare.
    EXPECT_EQ(error_of([&] { s.write_text(std::string(32767, 'x'), false); }), 0);
}

TEST(WriteTextRules, ColoursSetAfterwardsLeaveWrittenCellsAlone) {
    Screen s;
    // 27 on 1 gives attribute 155: a foreground above 15 sets the top bit (128), 27 - 16 = 11
    // fills the low four bits, and the background adds 1 * 16.
    s.set_colors(27, 1);
    s.move_cursor(3, 1);
    s.write_text("ab", false);
    s.set_colors(14, 4);
    s.write_text("c", false);
    EXPECT_EQ(s.cell(3, 1), (Cell{'a', 155}));
    EXPECT_EQ(s.cell(3, 2), (Cell{'b', 155}));
    EXPECT_EQ(s.cell(3, 3), (Cell{'c', console::attribute_of(14, 4)}));
}

// --- Numbers and blanks ---------------------------------------------------------------

struct IntegerCase {
    int value;
    int row, col;
    // Includes the sign position, a blank for zero and positive numbers, and the trailing blank,
    // so 2 takes three columns.
    std::string text;
    int text_row, text_col;
    int end_row, end_col;
};

class WriteInteger : public testing::TestWithParam<IntegerCase> {};

// Number and trailing blank are fitted as one text: " 2 " from column 78 ends in 80 and stays,
// from 79 it would need column 81 and moves to row 6. " 32767 " has seven characters and just fits
// from column 74.
TEST_P(WriteInteger, WritesSignDigitsAndOneBlankByTheFitRule) {
    const IntegerCase& c = GetParam();
    Screen s;
    mark_rows(s);
    s.move_cursor(c.row, c.col);
    s.write_integer(c.value);
    EXPECT_TRUE(text_at(s, c.text_row, c.text_col, c.text)) << c.value;
    EXPECT_EQ(s.row(), c.end_row);
    EXPECT_EQ(s.col(), c.end_col);
}

INSTANTIATE_TEST_SUITE_P(Table, WriteInteger,
                         testing::Values(IntegerCase{2, 5, 78, " 2 ", 5, 78, 5, 81},
                                         IntegerCase{2, 5, 79, " 2 ", 6, 1, 6, 4},  // the trailing blank counts
                                         IntegerCase{0, 5, 1, " 0 ", 5, 1, 5, 4},
                                         IntegerCase{-5, 5, 1, "-5 ", 5, 1, 5, 4},
                                         IntegerCase{-32768, 5, 1, "-32768 ", 5, 1, 5, 8},
                                         IntegerCase{32767, 5, 74, " 32767 ", 5, 74, 5, 81}),
                         [](const testing::TestParamInfo<IntegerCase>& info) {
                             // The value alone would not do as a name, since 2 is tried at two
                             // columns and gtest needs the names to differ.
                             return sim::number_name(info.param.value) + "_at_col_" + std::to_string(info.param.col);
                         });

TEST(NumberToText, GivesSignPositionAndDigitsWithoutTrailingBlank) {
    // Where long has 32 bits, LONG_MAX and LONG_MIN have other digits than the texts below, so the
    // build stops here instead of the test failing.
    static_assert(sizeof(long) == 8, "the last two cases are those of a 64-bit long");
    const struct {
        long value;
        const char* text;
    } cases[] = {{9, " 9"},
                 {12, " 12"},
                 {0, " 0"},
                 {-5, "-5"},
                 {-32768, "-32768"},
                 {100, " 100"},
                 {LONG_MAX, " 9223372036854775807"},
                 {LONG_MIN, "-9223372036854775808"}};  // its magnitude is no long
    // These are the texts that write_integer puts on the screen with one more blank after them.
    for (const auto& c : cases) EXPECT_EQ(console::number_to_text(c.value), c.text) << c.value;
}

TEST(Blanks, GivesNBlanksAndRefusesANegativeCount) {
    EXPECT_EQ(console::blanks(0), "");
    EXPECT_EQ(console::blanks(3), "   ");
    // 32767 is the largest count taken, the same limit as for the length of a written text.
    EXPECT_EQ(console::blanks(32767), std::string(32767, ' '));
    EXPECT_EQ(error_of([] { console::blanks(-1); }), illegal);
    EXPECT_EQ(error_of([] { console::blanks(32768); }), illegal);
}

// --- Control characters ---------------------------------------------------------------

struct ControlCase {
    const char* what;
    uint8_t code;
    int row, col;
    int end_row, end_col;
    // Both ends are included, so a tab at column 80 has 80 to 80 and blanks one cell.
    int blanks_from, blanks_to;  // cells of the start row the code blanks (0: none)
};

class ControlChar : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlChar, ActsAndChangesNoOtherCell) {
    const ControlCase& c = GetParam();
    Screen s;
    mark_rows(s);
    place(s, c.row, c.col);
    // Taken after place, so that the '#' of a pending wrap would count as old content and not as a
    // change made by the code.
    Screen before = s;
    // Set after the marks and the copy, so the cells a tab blanks must carry the new colours while
    // the rest keep 0x70.
    s.set_colors(14, 1);
    s.write_text(std::string(1, static_cast<char>(c.code)), false);
    EXPECT_EQ(s.row(), c.end_row);
    EXPECT_EQ(s.col(), c.end_col);
    // The expected grid is the old one with only the tab's blanks put in; comparing it whole
    // catches a stray write or scroll anywhere.
    Screen::Grid expected = before.cells();
    // The test for 0 keeps codes that blank nothing out of the loop; column 0 would index the last
    // cell of the row above. Cells lie row by row from 0, so row 5, column 74 is 4 * 80 + 73 =
    // 393.
    for (int col = c.blanks_from; c.blanks_from > 0 && col <= c.blanks_to; ++col)
        expected[(c.row - 1) * 80 + col - 1] = Cell{' ', console::attribute_of(14, 1)};
    EXPECT_EQ(s.cells(), expected);
    EXPECT_EQ(s.take_bells(), c.code == 7 ? 1 : 0);
}

// Tab stops lie at 1, 9, 17 and so on, and a tab writes blanks up to the next: from 74 it fills 74
// to 80 and leaves the wrap pending. Codes 28 to 31 move without writing or scrolling. Sideways
// they pass over row ends within rows 1 to 24, but row 25 stands apart: the cursor moves along it
// and leaves it by none of these four.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlChar,
    testing::Values(ControlCase{"bell", 7, 5, 10, 5, 10, 0, 0},
                    ControlCase{"tab at col 1", 9, 5, 1, 5, 9, 1, 8},
                    ControlCase{"tab at a tab stop writes 8", 9, 5, 9, 5, 17, 9, 16},
                    ControlCase{"tab at col 74: wrap pending", 9, 5, 74, 5, 81, 74, 80},
                    ControlCase{"tab at col 80", 9, 5, 80, 5, 81, 80, 80},
                    ControlCase{"10 ends the line", 10, 5, 10, 6, 1, 0, 0},
                    ControlCase{"13 ends the line", 13, 5, 10, 6, 1, 0, 0},
                    ControlCase{"11 homes", 11, 25, 70, 1, 1, 0, 0},
                    ControlCase{"28 right", 28, 5, 10, 5, 11, 0, 0},
                    ControlCase{"28 from col 80", 28, 5, 80, 6, 1, 0, 0},
                    ControlCase{"28 at col 80 of row 24 stays", 28, 24, 80, 24, 80, 0, 0},
                    ControlCase{"28 at col 80 of row 25 stays", 28, 25, 80, 25, 80, 0, 0},
                    ControlCase{"28 in row 25", 28, 25, 10, 25, 11, 0, 0},
                    ControlCase{"29 left", 29, 5, 10, 5, 9, 0, 0},
                    ControlCase{"29 from col 1", 29, 5, 1, 4, 80, 0, 0},
                    ControlCase{"29 at col 1 of row 1 stays", 29, 1, 1, 1, 1, 0, 0},
                    ControlCase{"29 at col 1 of row 25 stays", 29, 25, 1, 25, 1, 0, 0},
                    ControlCase{"29 from col 1 of row 24", 29, 24, 1, 23, 80, 0, 0},
                    ControlCase{"30 up", 30, 5, 10, 4, 10, 0, 0},
                    ControlCase{"30 in row 1 stays", 30, 1, 10, 1, 10, 0, 0},
                    ControlCase{"30 in row 25 stays", 30, 25, 10, 25, 10, 0, 0},
                    ControlCase{"30 from row 24", 30, 24, 10, 23, 10, 0, 0},
                    ControlCase{"31 down", 31, 5, 10, 6, 10, 0, 0},
                    ControlCase{"31 from row 23", 31, 23, 10, 24, 10, 0, 0},
                    ControlCase{"31 in row 24 stays", 31, 24, 10, 24, 10, 0, 0},
                    ControlCase{"31 in row 25 stays", 31, 25, 10, 25, 10, 0, 0}),
    sim::NamedBy<&ControlCase::what>{});

TEST(ControlCodes, TabAtWrapPendingStartsTheNextRow) {
    Screen s;
    place(s, 5, 81);
    // The pending wrap is carried out first, to row 6, column 1, and the tab's eight blanks then
    // bring the cursor to column 9.
    s.put_char(9);
    EXPECT_EQ(s.row(), 6);
    EXPECT_EQ(s.col(), 9);
}

TEST(ControlCodes, TwelveBlanksRowsOneTo24ButNotRow25) {
    Screen s;
    mark_rows(s);
    s.set_colors(14, 1);
    // Starting in row 25 shows that the cursor goes home even from the row that the code leaves
    // alone.
    s.move_cursor(25, 40);
    s.write_text("\f", false);
    for (int r = 1; r <= 24; ++r) EXPECT_TRUE(row_is(s, r, Cell{' ', console::attribute_of(14, 1)})) << "row " << r;
    EXPECT_TRUE(row_is(s, 25, Cell{mark_of(25), 0x70}));
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.col(), 1);
}

TEST(ControlCodes, EveryOtherCodeIsStoredAsItsGlyph) {
    // An int, because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 0; code < 256; ++code) {
        // These ten codes act instead of being stored. The rest, 0, 8, 27 and 127 among them, must
        // go into the cell as they are.
        if (code == 7 || code == 9 || code == 10 || code == 11 || code == 12 || code == 13 ||
            (code >= 28 && code <= 31))
            continue;
        Screen s;
        s.set_colors(14, 1);
        s.move_cursor(5, 10);
        // Built with a length, so code 0 is a text of one character and not an empty one.
        s.write_text(std::string(1, static_cast<char>(code)), false);
        EXPECT_EQ(s.cell(5, 10), (Cell{static_cast<uint8_t>(code), console::attribute_of(14, 1)})) << code;
        EXPECT_EQ(s.col(), 11) << code;
        EXPECT_EQ(s.take_bells(), 0) << code;
    }
}

// --- Colours ------------------------------------------------------------------------------

struct ColourCase {
    std::optional<int> fg, bg, border;
    int error;
    int end_fg, end_bg, end_border;
    // Only three bits of the background reach the attribute: 11 on 10 gives 2 * 16 + 11 = 43,
    // though bg() still reports 10. The border is no part of it, so setting only the border to 9
    // leaves 35.
    uint8_t attr;
};

class SetColors : public testing::TestWithParam<ColourCase> {};

TEST_P(SetColors, SetsTheGivenColoursOrChangesNothing) {
    const ColourCase& c = GetParam();
    Screen s;
    // Three different values, so a colour stored in the wrong place or lost on an error shows.
    s.set_colors(3, 2, 5);
    // Foregrounds run from 0 to 31, backgrounds and borders from 0 to 15. A colour left out keeps
    // its value, but a call that gives none at all is an error.
    EXPECT_EQ(error_of([&] { s.set_colors(c.fg, c.bg, c.border); }), c.error);
    EXPECT_EQ(s.fg(), c.end_fg);
    EXPECT_EQ(s.bg(), c.end_bg);
    EXPECT_EQ(s.border(), c.end_border);
    EXPECT_EQ(s.attr(), c.attr);
}

// The starting colours are 3 on 2, border 5: attribute 35.
INSTANTIATE_TEST_SUITE_P(
    Table, SetColors,
    testing::Values(ColourCase{27, 1, nullopt, 0, 27, 1, 5, 155}, ColourCase{11, 10, nullopt, 0, 11, 10, 5, 43},
                    ColourCase{31, 15, 15, 0, 31, 15, 15, 255}, ColourCase{16, 8, 0, 0, 16, 8, 0, 128},
                    ColourCase{0, 0, 0, 0, 0, 0, 0, 0},
                    ColourCase{nullopt, 4, nullopt, 0, 3, 4, 5, 67},  // only the background
                    ColourCase{nullopt, nullopt, 9, 0, 3, 2, 9, 35},
                    ColourCase{32, nullopt, nullopt, illegal, 3, 2, 5, 35},
                    ColourCase{-1, nullopt, nullopt, illegal, 3, 2, 5, 35},
                    ColourCase{7, 16, nullopt, illegal, 3, 2, 5, 35},  // a valid foreground is not kept either
                    ColourCase{7, 1, 16, illegal, 3, 2, 5, 35}, ColourCase{nullopt, -1, nullopt, illegal, 3, 2, 5, 35},
                    ColourCase{nullopt, nullopt, nullopt, illegal, 3, 2, 5, 35}),
    [](const testing::TestParamInfo<ColourCase>& info) {
        return arguments_name({{"fg", info.param.fg}, {"bg", info.param.bg}, {"border", info.param.border}});
    });

// --- Cursor -----------------------------------------------------------------------------

struct CursorCase {
    // An argument left out keeps its present value; visible takes 0 or 1, and 2 is refused.
    std::optional<int> row, col, visible;
    int error;
    int end_row, end_col;
    bool end_visible;
};

class MoveCursor : public testing::TestWithParam<CursorCase> {};

TEST_P(MoveCursor, MovesOrRaisesErrorFiveWithNothingChanged) {
    const CursorCase& c = GetParam();
    Screen s;
    // The cursor starts hidden, so a case that leaves visible out, or fails, must end hidden, and
    // one that gives 1 shows a change.
    s.move_cursor(5, 10, 0);
    EXPECT_EQ(error_of([&] { s.move_cursor(c.row, c.col, c.visible); }), c.error);
    EXPECT_EQ(s.row(), c.end_row);
    EXPECT_EQ(s.col(), c.end_col);
    EXPECT_EQ(s.cursor_visible(), c.end_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MoveCursor,
    testing::Values(CursorCase{25, nullopt, nullopt, 0, 25, 10, false}, CursorCase{1, 80, nullopt, 0, 1, 80, false},
                    CursorCase{nullopt, 1, 1, 0, 5, 1, true}, CursorCase{nullopt, nullopt, 1, 0, 5, 10, true},
                    CursorCase{0, nullopt, nullopt, illegal, 5, 10, false},
                    CursorCase{26, nullopt, nullopt, illegal, 5, 10, false},
                    CursorCase{nullopt, 0, nullopt, illegal, 5, 10, false},
                    CursorCase{nullopt, 81, nullopt, illegal, 5, 10, false},
                    CursorCase{3, 81, nullopt, illegal, 5, 10, false},  // the valid row is not taken either
                    CursorCase{3, 4, 2, illegal, 5, 10, false}),
    [](const testing::TestParamInfo<CursorCase>& info) {
        return arguments_name({{"row", info.param.row}, {"col", info.param.col}, {"visible", info.param.visible}});
    });

TEST(CursorRules, ANewRowEndsAPendingWrap) {
    // The next character goes into the row moved to, not the one after it.
    Screen s;
    place(s, 5, 81);
    // Only the row is given, so the column is carried over from the pending 81 and has to come
    // back to 80. If the wrap stayed pending, the 'x' would land in row 8, column 1.
    s.move_cursor(7);
    s.write_text("x", false);
    EXPECT_EQ(s.cell(7, 80).ch, 'x');
    EXPECT_EQ(s.row(), 7);
}

TEST(ClearScreen, BlanksAll25RowsHomesTheCursorAndKeepsItsVisibility) {
    Screen s;
    mark_rows(s);
    s.set_colors(14, 5);
    // Starts in row 25 with the cursor shown, so both the move home and a cursor hidden by mistake
    // would be seen.
    s.move_cursor(25, 70, 1);
    s.clear_screen();
    // Row 25 is blanked too, unlike with code 12, which stops at row 24.
    for (int r = 1; r <= 25; ++r) EXPECT_TRUE(row_is(s, r, Cell{' ', console::attribute_of(14, 5)})) << "row " << r;
    EXPECT_EQ(s.row(), 1);
    EXPECT_EQ(s.col(), 1);
    EXPECT_TRUE(s.cursor_visible());
}

}  // namespace
