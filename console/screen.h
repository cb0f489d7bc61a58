// The 25 x 80 text screen: cells, colours, cursor and the writing rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;
    friend bool operator==(const Cell&, const Cell&) = default;
};

// Attribute byte for a PC colour pair: blink bit, background mod 8, foreground mod 16.
constexpr uint8_t attribute_of(int fg, int bg) {
    return static_cast<uint8_t>((fg >= 16 ? 128 : 0) + 16 * (bg % 8) + (fg % 16));
}

// How line entry wants the cursor shown while it waits for a key.
enum class EntryCursor { none, underline, half_block };

class Screen {
public:
    static constexpr int rows = 25;
    static constexpr int cols = 80;
    static constexpr int scroll_rows = 24;  // row 25 never scrolls
    static constexpr int max_text = 32767;

    using Grid = std::array<Cell, rows * cols>;

    const Grid& cells() const { return cells_; }
    Cell cell(int row, int col) const { return cells_[index(row, col)]; }
    // Writes a cell directly, bypassing cursor, colours and scrolling.
    void poke(int row, int col, Cell c) { cells_[index(row, col)] = c; }

    int fg() const { return fg_; }
    int bg() const { return bg_; }
    int border() const { return border_; }
    uint8_t attr() const { return attr_; }
    int row() const { return row_; }
    int col() const { return col_; }  // 81 means a wrap is pending
    bool cursor_visible() const { return cursor_visible_; }

    // Each raises error 5 with nothing changed when an argument is out of range.
    void set_colors(std::optional<int> fg, std::optional<int> bg = {},
                    std::optional<int> border = {});
    void move_cursor(std::optional<int> row, std::optional<int> col = {},
                     std::optional<int> visible = {});
    void clear_screen();
    void write_text(std::string_view text, bool line_end);
    void write_integer(int value);

    // One character by the character rules (control codes act), without the fit rule.
    void put_char(uint8_t c);
    void line_end();

    // Bells rung since the last call.
    int take_bells() {
        int n = bells_;
        bells_ = 0;
        return n;
    }
    void ring_bell() {
        ++bells_;
        touch();
    }

    EntryCursor entry_cursor = EntryCursor::none;
    // While a line entry waits for a key: whether nothing has been typed into it.
    bool entry_empty = false;

    // Bumped on every change; lets an observer tell that the screen moved on.
    uint64_t version() const { return version_; }
    void touch() { ++version_; }

private:
    static int index(int row, int col) { return (row - 1) * cols + (col - 1); }
    void scroll_up();
    void blank_rows(int first, int last);

    Grid cells_{};
    int fg_ = 7, bg_ = 0, border_ = 0;
    uint8_t attr_ = 7;
    int row_ = 1, col_ = 1;
    bool cursor_visible_ = false;
    int bells_ = 0;
    uint64_t version_ = 0;
};

// " 9", " 12", "-5": sign position and digits.
std::string number_to_text(long value);
// n blanks; raises error 5 for n below 0 or above the text limit.
std::string blanks(int n);

}  // namespace console
