// Turns the screen's grid into terminal bytes: only what changed since the last frame.
// Only the ANSI display runs it. Its parts: the frame and the terminal's state as sent
// (renderer.cpp), the frame planner (frame_planner.cpp), the row painter (row_painter.cpp).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_profile.h"
#include "console/utf8.h"

namespace console {

class Renderer {
public:
    // Uses only the abilities the profile grants.
    explicit Renderer(TerminalProfile profile = {});
    const TerminalProfile& profile() const { return options_; }

    // Bytes that bring the terminal from what it shows now to the screen's state:
    // changed cells, the cursor (position, visibility, entry shape) and one bell if
    // any rang. The grid sits at the terminal's top-left; a terminal smaller than
    // 25 x 80 gets a centred notice instead. A large frame is wrapped in synchronized
    // output; empty when nothing changed. Takes the screen's pending bells.
    std::string frame(Screen& screen, TermSize size);

    // Forget what the terminal shows: the next frame repaints everything.
    void invalidate();

    // Sent once at start: clear the whole terminal, hide the cursor.
    std::string start_sequence() const;
    // Sent at exit: colours reset, cursor at the screen's cursor, visible, own shape.
    std::string finish_sequence(const Screen& screen) const;

private:
    // What the terminal is known to do with erased cells.
    struct Erase {
        bool cells = false;  // ECH: fills with the current background
        bool line = false;   // EL to the end of the grid's row: the terminal is exactly 80 wide
        bool screen = false; // ED of the whole terminal: exactly 25 x 80
    };
    // Rows top to bottom (0-based) scrolled by shift, up when positive; the rows that come
    // in are blank in the fill attribute.
    struct Scroll {
        int top, bottom, shift, fill;
    };
    // Rows top to bottom (0-based) that each become what deleting `removed` cells at
    // column `at` (0-based) and then inserting `added` blanks in the fill attribute at
    // column `into` makes of them: a growing window's side rows, one edit for all.
    struct ColumnEdit {
        int top, bottom, at, removed, into, added, fill;
        bool same_edit(const ColumnEdit& o) const {
            return at == o.at && removed == o.removed && into == o.into && added == o.added && fill == o.fill;
        }
    };
    // The terminal's state as last sent, all of it, saved whole to try two encodings of one
    // frame: pen, cursor, character set and the cursor's visibility and shape.
    struct Sent {
        int pen, at_row, at_col, charset, cursor_visible, cursor_shape;
    };
    // Ways of drawing one part of a frame, each tried from the same start; the shortest is
    // kept, with the terminal state it leaves. A try changes only the given cells of shown_.
    class Trial {
    public:
        Trial(Renderer& r, int first_cell, int cells);
        // Runs draw(bytes) from the start; returns how many bytes it took.
        template <class Draw>
        size_t attempt(Draw&& draw);
        size_t best_size() const { return best_.size(); }
        // What the move on from where a try leaves the cursor will cost, counted with its
        // bytes: a try that ends where the next change begins may be worth more.
        void count_move_on(std::function<size_t()> cost) { move_on_ = std::move(cost); }
        // The shortest try's bytes appended, its state kept.
        void commit(std::string& out);
        // Back to the start, as if nothing was tried.
        void abandon();

    private:
        Renderer& r_;
        Cell* cells_;
        int count_;
        Sent start_;
        // Raw copies of the cells: no need to initialise what is overwritten at once.
        unsigned char start_cells_[sizeof(Screen::Grid)];
        bool tried_ = false;
        std::function<size_t()> move_on_;
        size_t best_score_ = 0;
        std::string best_, spare_;
        Sent best_sent_{};
        unsigned char best_cells_[sizeof(Screen::Grid)];
    };

    // The frame and the state as sent (renderer.cpp).
    void place_cursor(const Screen& screen, std::string& out);
    void hide_cursor(std::string& out);
    void draw_notice(TermSize size, std::string& out);
    Sent sent() const { return {pen_, at_row_, at_col_, charset_, cursor_visible_, cursor_shape_}; }
    void restore(const Sent& s) {
        pen_ = s.pen;
        at_row_ = s.at_row;
        at_col_ = s.at_col;
        charset_ = s.charset;
        cursor_visible_ = s.cursor_visible;
        cursor_shape_ = s.cursor_shape;
    }

    // The frame planner (frame_planner.cpp): the ways to draw a frame, chosen by cost.
    void paint(const Screen& screen, Erase erase, std::string& out);
    std::vector<Scroll> scroll_candidates(const Screen::Grid& want, const Screen::Grid& have) const;
    // The column (0-based) of a row's first glyph; the width when it has none.
    static int first_glyph(const Cell* row);
    // pw and ph: the rows' first glyphs.
    static int resemblance(const Cell* want, const Cell* have, int pw, int ph, bool own);
    static int fill_colour(const Scroll& s, const Screen::Grid& want);
    bool scrolling_pays(const Screen& screen, Erase erase, const Scroll& s);
    void scroll(const Scroll& s, Erase erase, const Screen::Grid& want, std::string& out);
    void erase_screen(uint8_t attr, std::string& out);
    // Where the terminal edits columns: rows that all change by the same edit get it as
    // one, where that is shorter than drawing them.
    void edit_columns(const Screen& screen, Erase erase, std::string& out);
    // The edit that makes want of have in one row (0-based), if there is one.
    std::optional<ColumnEdit> row_edit(int row, const Cell* want, const Cell* have) const;
    // want: the grid's cells, for those the edit opens where it is not known what they show.
    void apply(const ColumnEdit& e, const Cell* want, std::string& out);
    // What a cell opened by inserting shows: a blank in the pen's colours where the terminal
    // inserts in colour; elsewhere it is not known, and the cell wanted there is drawn again.
    Cell opened(Cell want) const;
    // Rows first up to before end (0-based).
    void paint_rows(const Screen& screen, Erase erase, std::string& out, int first = 0, int end = Screen::rows);
    // Every cell that differs from shown_, the shortest way found.
    void draw_changes(const Screen& screen, Erase erase, std::string& out);
    void paint_row_or_shift(int row, const Cell* want, Cell* have, Erase erase, std::string& out);

    // The row painter (row_painter.cpp): cells as bytes, and the moves, pen and character
    // set they need. differs and set_pen, which both parts call for each cell, are inline
    // in renderer_cells.h.
    // Columns from (0-based) up to before to.
    void paint_row(int row, const Cell* want, Cell* have, Erase erase, int from, int to, std::string& out);
    // Writes the run of cells equal to want[col - 1] that follows it, up to before to,
    // as a repeat of the glyph just written, when that is shorter; returns how many.
    int repeat_run(int row, int col, const Cell* want, Cell* have, int to, std::string& out);
    // Whether the terminal must be sent the cell (col 0-based).
    inline bool differs(int row, int col, Cell want, Cell have) const;
    // Whether the cell written in the current pen shows as it should (col 0-based): in its
    // own pen, or a blank in any pen of its background that shows no blink on it.
    inline bool pen_shows(int row, int col, Cell want) const;
    // What a cell written in the current pen is taken to show: the cell itself in its own
    // pen, a blank in another pen's foreground and blink.
    inline Cell shown_as(Cell want) const;
    // What ECH, EL and ED leave in a cell, in the pen at hand.
    inline Cell erased_by_pen() const;
    // Whether any cell of a row (want against have) differs as differs() tells.
    bool row_differs(int row, const Cell* want, const Cell* have) const;
    // Whether REP may repeat the glyph of that code.
    bool repeats(uint8_t ch) const;
    void put_cell(int row, int col, const Cell* want, Cell* have, std::string& out);
    // To a cell of the grid, sending the row's cells between again when that is shorter.
    // With a glyph to follow, a pending wrap may take the cursor on to the next row.
    void move_to(int row, int col, const Cell* want, Cell* have, std::string& out, bool glyph_next = false);
    void move(int row, int col, std::string& out);
    // Bytes to bring the cursor to a cell for a glyph to be written there.
    size_t move_cost(int row, int col) const;
    // Whether the next glyph written lands at the start of row by wrapping.
    bool wraps_to(int row) const;
    // A way from the cursor to a cell, with its bytes.
    struct Move {
        enum Across { none, relative, backspaces, column, absolute } across;
        bool carriage_return;
        int down;      // rows, up when negative
        int from_col;  // where the horizontal part starts
        int cost;
    };
    Move plan_move(int row, int col) const;
    void cup(int row, int col, std::string& out);
    inline void set_pen(uint8_t attr, std::string& out);
    // Before a sequence that makes blanks in attr's background: a pen in that background
    // that does not blink, as some terminals give the blanks the pen's blink too.
    void pen_for_blanks(int attr, std::string& out);
    // The cell's glyph, in the character set it needs.
    void put_glyph(uint8_t ch, std::string& out);
    // Bytes of the glyph when no change of character set is due; 0 when one is.
    size_t glyph_cost(uint8_t ch) const;
    void switch_charset(bool lines, std::string& out);

    TerminalProfile options_;
    bool linux_console_ = false;
    // For a terminal without UTF-8: each code's byte, and whether it is in the line set.
    struct Narrow {
        char ch = ' ';
        bool line = false;
    };
    std::array<Narrow, 256> narrow_{};
    // Each code's UTF-8 glyph, at hand for every cell sent.
    std::array<Utf8, 256> wide_{};
    int charset_ = -1;  // 1: line drawing in force, 0: not, -1: unknown
    // What the terminal shows, when valid_. A blank may differ from the grid's in what
    // cannot be seen: its foreground and blink.
    Screen::Grid shown_{};
    int exact_cell_ = -1;       // index of the cell under a visible cursor, compared whole
    int layer_ = -1;            // when set, only glyphs in this attribute are drawn
    bool valid_ = false;
    bool wrap_ = false;         // this frame: the terminal wraps and is as wide as the grid
    TermSize shown_size_{};
    bool notice_shown_ = false;
    // The terminal's state as last sent; -1 (or row 0) when unknown.
    int pen_ = -1;              // attribute byte the current SGR draws in
    // The cursor; column 81 after the last column was written (a wrap pending there, or the
    // column beyond the grid on a wider terminal; a CR ends either).
    int at_row_ = 0, at_col_ = 0;
    int cursor_visible_ = -1;
    int cursor_shape_ = -1;     // DECSCUSR number
};

}  // namespace console
