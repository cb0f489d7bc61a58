// What the renderer's parts share: the tests of a cell, the trial of ways to draw, and the
// few members every part calls for each cell. Only the renderer's own files include it.
#pragma once

#include <cstring>
#include <string>

#include "console/renderer.h"
#include "console/screen.h"
#include "console/sequences.h"

// The cell tests run for every cell of every row tried, so they are inlined even in an
// unoptimised build.
#define HOT [[gnu::always_inline]] inline

namespace console {

namespace cells {

HOT bool same(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }
// A cell that shows no glyph: only its background can be seen. Its foreground and blink
// show nothing (the cell under a visible cursor aside, which is compared whole).
HOT bool blank(Cell c) { return c.ch == ' ' || c.ch == 0; }
HOT int background(Cell c) { return c.attr & 0x70; }
HOT bool looks_same(Cell a, Cell b) { return same(a, b) || (blank(a) && blank(b) && background(a) == background(b)); }
// What an erase in the pen's colours leaves: blanks that never blink, on its background.
// Its foreground is the terminal's to choose (many take their default), which only a cursor
// over the cell shows: code 0 marks it unknown, so that the cell at the cursor, compared
// whole, is written again. A terminal known to keep the pen's foreground leaves a blank in
// the pen.
HOT Cell erased(int pen, bool keeps_foreground = false) {
    return Cell{static_cast<uint8_t>(keeps_foreground ? ' ' : 0), static_cast<uint8_t>(pen & 127)};
}
// The pen a cell is written in: a blank's foreground cannot be seen, and its blink must not
// be, as some terminals (rxvt-unicode) show it on the background: blanks look alike
// whether erased or written.
HOT int pen_for(Cell c) { return blank(c) ? c.attr & 127 : c.attr; }
// A cell that never looks like c: what stands for one in the default colours, which no
// cell of the grid has, so that it is drawn again.
HOT Cell unlike(Cell c) { return blank(c) ? Cell{'x', c.attr} : Cell{' ', static_cast<uint8_t>(c.attr ^ 0x70)}; }

}  // namespace cells

template <class Draw>
size_t Renderer::Trial::attempt(Draw&& draw) {
    if (tried_) abandon();
    // The buffer of a try that lost is reused by the next one.
    std::string& bytes = spare_;
    bytes.clear();
    draw(bytes);
    const size_t score = bytes.size() + (move_on_ ? move_on_() : 0);
    if (!tried_ || score < best_score_) {
        best_score_ = score;
        best_.swap(bytes);
        best_sent_ = r_.sent();
        std::memcpy(best_cells_, cells_, sizeof(Cell) * count_);
        tried_ = true;
        return best_.size();
    }
    tried_ = true;
    return bytes.size();
}

HOT bool Renderer::differs(int row, int col, Cell want, Cell have) const {
    // The cell under a visible cursor shows its foreground too.
    return (row - 1) * Screen::cols + col == exact_cell_ ? !cells::same(want, have) : !cells::looks_same(want, have);
}

HOT bool Renderer::pen_shows(int row, int col, Cell want) const {
    if (cells::pen_for(want) == pen_) return true;
    if (!cells::blank(want) || pen_ < 0 || (pen_ & 0x70) != cells::background(want)) return false;
    return (row - 1) * Screen::cols + col != exact_cell_ && (!(pen_ & 0x80) || options_.blinking_blanks);
}

HOT Cell Renderer::erased_by_pen() const { return cells::erased(pen_, options_.erase_keeps_foreground); }

HOT Cell Renderer::shown_as(Cell want) const {
    return cells::pen_for(want) == pen_ ? want : Cell{want.ch, static_cast<uint8_t>(pen_)};
}

HOT void Renderer::set_pen(uint8_t attr, std::string& out) {
    if (pen_ == attr) return;
    seq::sgr(out, pen_, attr, options_.truecolor);
    pen_ = attr;
}

}  // namespace console
