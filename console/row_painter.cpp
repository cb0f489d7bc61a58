// The row painter: the changed cells of a row as glyphs, erases and repeats, with the
// cursor moves, colours and character set they need.
#include "console/renderer.h"

#include <algorithm>

#include "console/renderer_cells.h"
#include "console/sequences.h"

namespace console {

using namespace cells;

namespace {

// Bytes of a cursor move forward by gap columns (CUF).
int forward_cost(int gap) { return seq::relative_cost(gap); }

}  // namespace

void Renderer::paint_row(int row, const Cell* w, Cell* h, Erase erase, int from, int to, std::string& out) {
    constexpr int cols = Screen::cols;
    auto changed = [&](int i) __attribute__((always_inline)) {
        return differs(row, i, w[i], h[i]) && (layer_ < 0 || (w[i].attr == layer_ && !blank(w[i])));
    };
    const int cursor = exact_cell_ - (row - 1) * cols;  // the cursor's column here, if in this row
    for (int i = from; i < to; ++i) {
        if (!changed(i)) continue;
        if (erase.cells && blank(w[i]) && i != cursor) {
            // A run of blanks that look alike: erased rather than written when shorter.
            const int look = background(w[i]);
            int end = i + 1;
            while (end < to && end != cursor && blank(w[end]) && background(w[end]) == look) ++end;
            int last = end - 1;
            while (!changed(last)) --last;
            int next = end;
            while (next < to && !changed(next)) ++next;
            // Written: each changed blank, and the unchanged ones between sent again or skipped.
            int written = next < to ? forward_cost(next - (last + 1)) : 0;
            for (int k = i; k <= last;) {
                if (changed(k)) {
                    ++written;
                    ++k;
                    continue;
                }
                int gap = 0;
                while (!changed(k)) ++k, ++gap;
                written += std::min(gap, forward_cost(gap));
            }
            const int n = last - i + 1;
            if (repeats(' ') && n > 1) {
                // Or one blank and a repeat of it, when all of them are alike.
                int alike = 1;
                while (alike < n && same(w[i + alike], w[i])) ++alike;
                const int past = next < to ? forward_cost(next - (last + 1)) : 0;
                if (alike == n) written = std::min(written, 1 + seq::repeat_cost(n - 1) + past);
            }
            const bool to_line_end = end == cols && erase.line;
            const int erasing = to_line_end ? seq::erase_to_line_end_cost
                                            : seq::erase_chars_cost(n) + (next < to ? forward_cost(next - i) : 0);
            if (erasing < written) {
                move_to(row, i + 1, w, h, out);
                pen_for_blanks(w[i].attr, out);
                if (to_line_end) {
                    seq::erase_to_line_end(out);
                    std::fill(h + i, h + cols, erased_by_pen());
                    return;
                }
                seq::erase_chars(out, n);
                std::fill(h + i, h + last + 1, erased_by_pen());
                i = last;
                continue;
            }
        }
        put_cell(row, i + 1, w, h, out);
        // Most glyphs are not followed by the same one: no run to look at.
        if (i + 1 < to && same(w[i + 1], w[i]) && repeats(w[i].ch)) i += repeat_run(row, i + 1, w, h, to, out);
    }
}

int Renderer::repeat_run(int row, int col, const Cell* want, Cell* have, int to, std::string& out) {
    const Cell cell = want[col - 1];
    int end = col;  // 0-based: want[col..end) are the same cell
    while (end < to && same(want[end], cell)) ++end;
    int last = end - 1;  // the run goes only as far as its last cell that must be sent
    while (last >= col && !differs(row, last, want[last], have[last])) --last;
    int n = last - col + 1;
    // libvterm takes a repeat that leaves the cursor in the last column for one that
    // filled it, and wraps the next glyph: such a run stops a cell short.
    if (col + n == Screen::cols - 1) --n;
    if (n <= 0 || seq::repeat_cost(n) >= n * static_cast<int>(wide_[cell.ch].size)) return 0;
    seq::repeat(out, n);
    // The repeats take the pen at hand, as the glyph before them did.
    std::fill(have + col, have + col + n, shown_as(cell));
    // A repeat that fills the last column leaves the cursor where terminals disagree.
    if (col + n == Screen::cols)
        at_row_ = 0;
    else
        at_col_ = col + n + 1;
    return n;
}

HOT void Renderer::put_cell(int row, int col, const Cell* want, Cell* have, std::string& out) {
    const Cell cell = want[col - 1];
    if (at_row_ != row || at_col_ != col) move_to(row, col, want, have, out, true);
    // A blank keeps a pen that shows it right.
    if (!pen_shows(row, col - 1, cell)) set_pen(static_cast<uint8_t>(pen_for(cell)), out);
    put_glyph(cell.ch, out);
    have[col - 1] = shown_as(cell);
    at_col_ = col + 1;  // 81 past the last column: a wrap pending, which a CR ends
}

bool Renderer::repeats(uint8_t ch) const {
    switch (options_.repeat) {
    case TerminalProfile::Repeat::any: return true;
    case TerminalProfile::Repeat::ascii: return wide_[ch].size == 1;
    case TerminalProfile::Repeat::none: break;
    }
    return false;
}

void Renderer::move_to(int row, int col, const Cell* want, Cell* have, std::string& out, bool glyph_next) {
    if (at_row_ == row && at_col_ == col) return;
    const bool wrapping = glyph_next && wraps_to(row);
    if (wrapping && col == 1) {
        at_row_ = row;
        at_col_ = 1;
        return;
    }
    const int from = wrapping ? 1 : at_col_;
    if ((at_row_ == row || wrapping) && from < col && pen_ >= 0) {
        // The cells in between look as they should, so sending them again is harmless; it
        // is cheaper than a move when they are few and the current pen shows them right.
        const size_t move_bytes = move_cost(row, col);
        size_t bytes = 0;
        bool cheaper = true;
        for (int c = from; c < col && cheaper; ++c) {
            const Cell cell = want[c - 1];
            const size_t cost = glyph_cost(cell.ch);
            bytes += cost;
            cheaper = pen_shows(row, c - 1, cell) && cost > 0 && bytes < move_bytes;
        }
        if (cheaper) {
            for (int c = from; c < col; ++c) {
                put_glyph(want[c - 1].ch, out);
                have[c - 1] = shown_as(want[c - 1]);
            }
            at_row_ = row;
            at_col_ = col;
            return;
        }
    }
    move(row, col, out);
}

bool Renderer::wraps_to(int row) const {
    return wrap_ && at_row_ != 0 && at_col_ > Screen::cols && row == at_row_ + 1 && row <= Screen::rows;
}

// The cheapest way from where the cursor is to (row, col): CUP, or a carriage return first
// (the only way on from past the last column), then line feeds or CUD/CUU, then backspaces,
// CUF/CUB or CHA. Output processing is off, so a line feed only moves down; it never starts
// from the last row, as the target lies below.
Renderer::Move Renderer::plan_move(int row, int col) const {
    using namespace seq;
    Move best{Move::absolute, 0, 0, 0, cup_cost(row, col)};
    if (at_row_ == 0) return best;
    auto across = [&](int from) {  // cost and kind of the horizontal part
        const int n = col - from;
        if (n == 0) return std::pair{0, Move::none};
        std::pair<int, Move::Across> m{relative_cost(n), Move::relative};
        if (n < 0 && -n < m.first) m = {-n, Move::backspaces};
        if (cha_cost(col) < m.first) m = {cha_cost(col), Move::column};
        return m;
    };
    const int down = row - at_row_;
    const int vertical = down > 0 ? std::min(down, relative_cost(down)) : relative_cost(down);
    for (bool cr : {false, true}) {
        if (!cr && at_col_ > Screen::cols) continue;  // past the last column: only CR goes on
        const auto [cost, kind] = across(cr ? 1 : at_col_);
        const int total = (cr ? 1 : 0) + vertical + cost;
        if (total < best.cost) best = Move{kind, cr, down, cr ? 1 : at_col_, total};
    }
    return best;
}

size_t Renderer::move_cost(int row, int col) const {
    if (col == 1 && wraps_to(row)) return 0;
    return static_cast<size_t>(plan_move(row, col).cost);
}

void Renderer::move(int row, int col, std::string& out) {
    if (at_row_ == row && at_col_ == col) return;
    const Move m = plan_move(row, col);
    if (m.across == Move::absolute) return cup(row, col, out);
    if (m.carriage_return) out += '\r';
    if (m.down > 0 && m.down <= seq::relative_cost(m.down))
        out.append(static_cast<size_t>(m.down), '\n');
    else
        seq::vertical(out, m.down);
    switch (m.across) {
    case Move::relative: seq::horizontal(out, col - m.from_col); break;
    case Move::backspaces: out.append(static_cast<size_t>(m.from_col - col), '\b'); break;
    case Move::column: seq::cha(out, col); break;
    case Move::none:
    case Move::absolute: break;
    }
    at_row_ = row;
    at_col_ = col;
}

void Renderer::cup(int row, int col, std::string& out) {
    seq::cup(out, row, col);
    at_row_ = row;
    at_col_ = col;
}

void Renderer::pen_for_blanks(int attr, std::string& out) {
    if (pen_ < 0 || (pen_ & 0xF0) != (attr & 0x70)) set_pen(static_cast<uint8_t>(attr & 127), out);
}

HOT void Renderer::put_glyph(uint8_t ch, std::string& out) {
    if (options_.utf8) {
        const Utf8& g = wide_[ch];
        if (g.size == 1)
            out.push_back(g.bytes[0]);
        else
            out.append(g.bytes, g.size);
        return;
    }
    const Narrow n = narrow_[ch];
    switch_charset(n.line, out);
    out += n.ch;
}

size_t Renderer::glyph_cost(uint8_t ch) const {
    if (options_.utf8) return wide_[ch].size;
    return narrow_[ch].line == (charset_ == 1) ? 1 : 0;
}

void Renderer::switch_charset(bool lines, std::string& out) {
    if (charset_ == (lines ? 1 : 0)) return;
    out.append(lines ? options_.smacs : options_.rmacs);
    charset_ = lines ? 1 : 0;
}

}  // namespace console
