/*
 * Turns text and control codes into changes to a grid of cells, at a cursor and in the current
 * colours. Text passes through write_text, which may start a new line first, then byte by byte
 * through put_char. Column 81 is a valid resting state after column 80 is filled: the wrap happens
 * when the next character is stored. Scrolling moves rows 1 to 24 and leaves row 25 alone.
 */
#include "console/screen.h"

#include "console/error.h"

namespace console {

namespace {
bool in_range(const std::optional<int>& v, int lo, int hi) { return !v || (*v >= lo && *v <= hi); }
}  // namespace

void Screen::set_colors(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) {
    if (!fg && !bg && !border) raise_error(err::illegal_function_call);
    if (!in_range(fg, 0, 31) || !in_range(bg, 0, 15) || !in_range(border, 0, 15))
        raise_error(err::illegal_function_call);
    if (fg) fg_ = *fg;
    if (bg) bg_ = *bg;
    if (border) border_ = *border;
    // Only bg mod 8 reaches the attribute, and fg 16 to 31 sets blink: fg 20 on bg 1 gives 128 +
    // 16 + 4 = 148. Cells already written keep theirs.
    attr_ = attribute_of(fg_, bg_);
}

void Screen::move_cursor(std::optional<int> row, std::optional<int> col, std::optional<int> visible) {
    if (!in_range(row, 1, rows) || !in_range(col, 1, cols) || !in_range(visible, 0, 1))
        raise_error(err::illegal_function_call);
    if (row) row_ = *row;
    if (col) col_ = *col;
    if (row || col) col_ = col_ > cols ? cols : col_;  // a new position ends a pending wrap
    if (visible) cursor_visible_ = *visible == 1;
    touch();
}

void Screen::blank_rows(int first, int last) {
    for (int r = first; r <= last; ++r)
        for (int c = 1; c <= cols; ++c) cells_[index(r, c)] = Cell{' ', attr_};
    touch();
}

void Screen::clear_screen() {
    blank_rows(1, rows);
    row_ = 1;
    col_ = 1;
}

void Screen::scroll_up() {
    // Top to bottom, so that each row is read before it is overwritten.
    for (int r = 1; r < scroll_rows; ++r)
        for (int c = 1; c <= cols; ++c) cells_[index(r, c)] = cells_[index(r + 1, c)];
    blank_rows(scroll_rows, scroll_rows);
}

void Screen::line_end() {
    col_ = 1;
    // Row 25 lies outside the scrolled area, so ending a line there scrolls the rows above and
    // lands on row 24.
    if (row_ == rows) row_ = scroll_rows;
    if (row_ == scroll_rows)
        scroll_up();
    else
        ++row_;
    touch();
}

void Screen::put_char(uint8_t c) {
    switch (c) {
        case 7:
            ring_bell();
            return;
        case 9:
            // Writes at least one space; from column 80 it stops at 81 with the wrap still
            // pending.
            do put_char(' ');
            while ((col_ - 1) % 8 != 0);
            return;
        case 10:
        case 13:
            line_end();
            return;
        case 11:
            row_ = 1;
            col_ = 1;
            touch();
            return;
        case 12:
            blank_rows(1, scroll_rows);
            row_ = 1;
            col_ = 1;
            return;
        case 28:
            if (col_ >= cols) {
                if (row_ < scroll_rows) {
                    ++row_;
                    col_ = 1;
                }
            } else {
                ++col_;
            }
            touch();
            return;
        case 29:
            // A pending wrap counts as column 80, so the step left lands on 79.
            if (col_ > cols) col_ = cols;
            if (col_ == 1) {
                if (row_ > 1 && row_ < rows) {
                    --row_;
                    col_ = cols;
                }
            } else {
                --col_;
            }
            touch();
            return;
        case 30:
            if (row_ >= 2 && row_ <= scroll_rows) --row_;
            touch();
            return;
        case 31:
            if (row_ <= scroll_rows - 1) ++row_;
            touch();
            return;
        default:
            break;
    }
    if (col_ > cols) line_end();
    cells_[index(row_, col_)] = Cell{c, attr_};
    ++col_;
    touch();
}

void Screen::write_text(std::string_view text, bool end_line) {
    if (text.size() > static_cast<size_t>(max_text)) raise_error(err::illegal_function_call);
    // The row has 81 - col_ cells left: at column 78 three characters fit, while four start a new
    // line. Text begun at column 1 wraps in put_char instead.
    if (static_cast<int>(text.size()) > 81 - col_ && col_ != 1) line_end();
    for (char ch : text) put_char(static_cast<uint8_t>(ch));
    if (end_line) line_end();
}

void Screen::write_integer(int value) {
    write_text(number_to_text(value) + " ", false);
}

std::string number_to_text(long value) {
    // The magnitude in unsigned arithmetic: negating the most negative long overflows.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string text(1, value < 0 ? '-' : ' ');
    return text += std::to_string(magnitude);
}

std::string blanks(int n) {
    if (n < 0 || n > Screen::max_text) raise_error(err::illegal_function_call);
    return std::string(static_cast<size_t>(n), ' ');
}

}  // namespace console
