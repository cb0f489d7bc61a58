// Turns the screen's grid into terminal bytes: only what changed since the last frame.
#pragma once

#include <string>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

struct RenderOptions {
    bool truecolor = false;  // exact VGA palette as 24-bit colour
};

class Renderer {
public:
    explicit Renderer(RenderOptions options = {});

    // Bytes that bring the terminal from what it shows now to the screen's state:
    // changed cells, the cursor (position, visibility, entry shape) and one bell if
    // any rang. The grid sits at the terminal's top-left; a terminal smaller than
    // 25 x 80 gets a centred notice instead. Wrapped in synchronized output; empty
    // when nothing changed. Takes the screen's pending bells.
    std::string frame(Screen& screen, TermSize size);

    // Forget what the terminal shows: the next frame repaints everything.
    void invalidate();

    // Sent once at start: clear the whole terminal, hide the cursor.
    std::string start_sequence() const;
    // Sent at exit: colours reset, cursor at the screen's cursor, visible, own shape.
    std::string finish_sequence(const Screen& screen) const;

private:
    void paint(const Screen& screen, std::string& out);
    void put_cell(int row, int col, const Cell* row_cells, std::string& out);
    void move_to(int row, int col, const Cell* row_cells, std::string& out);
    void cup(int row, int col, std::string& out);
    void set_pen(uint8_t attr, std::string& out);
    void place_cursor(const Screen& screen, std::string& out);
    void hide_cursor(std::string& out);
    void draw_notice(TermSize size, std::string& out);

    RenderOptions options_;
    Screen::Grid shown_{};      // what the terminal shows, when valid_
    bool valid_ = false;
    TermSize shown_size_{};
    bool notice_shown_ = false;
    // The terminal's state as last sent; -1 (or row 0) when unknown.
    int pen_ = -1;              // attribute byte the current SGR draws in
    int at_row_ = 0, at_col_ = 0;  // cursor; row 0 also after column 80 (wrap pending)
    int cursor_visible_ = -1;
    int cursor_shape_ = -1;     // DECSCUSR number
};

}  // namespace console
