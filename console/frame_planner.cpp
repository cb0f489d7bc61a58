// The frame planner: how a frame is drawn, chosen by what it costs. Whole-screen erases,
// scrolls of rows that moved, column edits of a growing window's sides, the layer of one
// colour drawn first, and for each row drawing it over what is shown, shifting it or
// erasing it first.
#include "console/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/renderer_cells.h"
#include "console/sequences.h"

namespace console {

using namespace cells;

namespace {

// Frames that change fewer rows are drawn as they come, without trying other ways.
constexpr int min_planned_rows = 3;
// When erasing the whole screen first would put this many cells right, it is worth a try.
constexpr int many_changed = Screen::rows * Screen::cols / 4;
// The widest move to the right that inserting cells is tried for.
constexpr int max_shift = 4;
// Changed glyphs of one colour, and of the others, that make drawing them first worth a try.
constexpr int min_layer_glyphs = 16;
// Nor is it where the colour changes fewer times than this from glyph to glyph.
constexpr int min_layer_changes = 16;
// Rows with fewer changed glyphs than this are not worth scrolling into place.
constexpr int min_moved_glyphs = 16;
// A row whose plain drawing is shorter than this is sent as it is.
constexpr size_t min_tried_row = 10;
// Blanks a row needs before erasing all of it first is worth a try.
constexpr int min_erased_first = 8;
// How far rows are looked for up and down, and sideways, when they may have moved.
constexpr int max_scroll = 8;
constexpr int max_slide = 4;

// The attribute that erasing the whole screen in gives the most cells their look.
uint8_t commonest_blank(const Screen::Grid& grid) {
    int count[128] = {};
    const Cell* cells = grid.data();
    for (int i = 0; i < Screen::rows * Screen::cols; ++i)
        if (blank(cells[i])) ++count[cells[i].attr & 127];
    int by_background[8] = {};
    for (int a = 0; a < 128; ++a) by_background[a >> 4] += count[a];
    const int bg = static_cast<int>(std::max_element(by_background, by_background + 8) - by_background);
    return static_cast<uint8_t>(std::max_element(count + bg * 16, count + bg * 16 + 16) - count);
}

// Cells that erasing the whole screen in its commonest blank would put right.
int blanks_to_make(const Screen::Grid& want, const Screen::Grid& have, uint8_t commonest) {
    const Cell fill = erased(commonest);
    const Cell* w = want.data();
    const Cell* h = have.data();
    int n = 0;
    for (int i = 0; i < Screen::rows * Screen::cols; ++i) n += looks_same(w[i], fill) && !looks_same(w[i], h[i]) ? 1 : 0;
    return n;
}

}  // namespace

void Renderer::paint(const Screen& screen, Erase erase, std::string& out) {
    const bool want_hidden = screen.entry_cursor == EntryCursor::none && !screen.cursor_visible();
    if (want_hidden) hide_cursor(out);  // before drawing, so it never flickers over the cells
    // The cell under a visible cursor is compared whole: a block or bar takes its
    // foreground. Under a hidden one only what shows counts; the finish sequence puts that
    // cell right for the cursor shown at the end.
    exact_cell_ = want_hidden ? -1 : (screen.row() - 1) * Screen::cols + std::min(screen.col(), Screen::cols) - 1;
    if (!valid_) {
        valid_ = true;
        if (erase.screen) {
            erase_screen(commonest_blank(screen.cells()), out);
        } else {
            // Clears what a shell or an old size left outside the grid; every cell is sent.
            out.append("\x1b[0m");
            seq::erase_screen(out);
            pen_ = -1;
            at_row_ = at_col_ = 1;
            for (int i = 0; i < Screen::rows * Screen::cols; ++i) shown_[i] = unlike(screen.cells()[i]);
        }
        draw_changes(screen, erase, out);
        return;
    }
    const Screen::Grid& want = screen.cells();
    int rows_changed = 0;
    for (int r = 0; r < Screen::rows; ++r)
        rows_changed += row_differs(r + 1, &want[r * Screen::cols], &shown_[r * Screen::cols]) ? 1 : 0;
    if (rows_changed == 0) return;
    if (rows_changed < min_planned_rows) {
        draw_changes(screen, erase, out);
        return;
    }
    auto edit_and_draw = [&](std::string& o) {
        edit_columns(screen, erase, o);
        draw_changes(screen, erase, o);
    };
    // Rows that moved are scrolled into place first where that draws their rows in fewer
    // bytes; then the frame is drawn over what is shown, or over a screen erased first,
    // whichever is shorter.
    // Looked for only where the frame may be drawn over what is shown.
    std::vector<Scroll> kept;
    auto keep_scrolls = [&] {
        if (!options_.scrolls) return;
        for (const Scroll& s : scroll_candidates(want, shown_))
            if (scrolling_pays(screen, erase, s)) kept.push_back(s);
    };
    if (!erase.screen) {  // erasing it all would colour more than the grid, or not at all
        keep_scrolls();
        for (const Scroll& s : kept) scroll(s, erase, want, out);
        edit_and_draw(out);
        return;
    }
    int cells_changed = 0;
    if (rows_changed * Screen::cols >= many_changed) {
        const Cell* w = want.data();
        const Cell* h = shown_.data();
        for (int i = 0; i < Screen::rows * Screen::cols; ++i) cells_changed += same(w[i], h[i]) ? 0 : 1;
    }
    const uint8_t fill = cells_changed < many_changed ? 0 : commonest_blank(want);
    const int to_make = cells_changed < many_changed ? 0 : blanks_to_make(want, shown_, fill);
    if (to_make < many_changed) {
        keep_scrolls();
        for (const Scroll& s : kept) scroll(s, erase, want, out);
        edit_and_draw(out);
        return;
    }
    if (to_make >= 2 * many_changed) {  // a new screen: erasing it all first is sure to pay
        erase_screen(fill, out);
        draw_changes(screen, erase, out);
        return;
    }
    keep_scrolls();
    Trial trial(*this, 0, Screen::rows * Screen::cols);
    trial.attempt([&](std::string& over) {
        for (const Scroll& s : kept) scroll(s, erase, want, over);
        edit_and_draw(over);
    });
    trial.attempt([&](std::string& fresh) {
        erase_screen(fill, fresh);
        draw_changes(screen, erase, fresh);
    });
    trial.commit(out);
}

bool Renderer::scrolling_pays(const Screen& screen, Erase erase, const Scroll& s) {
    // The region's rows drawn as they are against scrolled first, from the same start.
    Trial trial(*this, s.top * Screen::cols, (s.bottom - s.top + 1) * Screen::cols);
    const size_t plain = trial.attempt([&](std::string& o) { paint_rows(screen, erase, o, s.top, s.bottom + 1); });
    const size_t scrolled = trial.attempt([&](std::string& o) {
        scroll(s, erase, screen.cells(), o);
        paint_rows(screen, erase, o, s.top, s.bottom + 1);
    });
    trial.abandon();
    return scrolled < plain;
}

bool Renderer::row_differs(int row, const Cell* want, const Cell* have) const {
    if (std::memcmp(want, have, sizeof(Cell) * Screen::cols) == 0) return false;  // the usual row
    for (int c = 0; c < Screen::cols; ++c)
        if (differs(row, c, want[c], have[c])) return true;
    return false;
}

std::vector<Renderer::Scroll> Renderer::scroll_candidates(const Screen::Grid& want, const Screen::Grid& have) const {
    constexpr int cols = Screen::cols;
    // Row r (0-based) of want looks more like row r + shift of have than like its own.
    struct Moved {
        int row, shift;
    };
    std::vector<Moved> moved;
    int first_had[Screen::rows];  // each shown row's first glyph, looked up once
    for (int r = 0; r < Screen::rows; ++r) first_had[r] = first_glyph(have.data() + r * cols);
    for (int r = 0; r < Screen::rows; ++r) {
        const Cell* w = want.data() + r * cols;
        if (std::memcmp(w, &have[r * cols], sizeof(Cell) * cols) == 0) continue;
        int glyphs = 0;
        for (int c = 0; c < cols; ++c) glyphs += !blank(w[c]) && !same(w[c], have[r * cols + c]) ? 1 : 0;
        if (glyphs < min_moved_glyphs) continue;
        const int first = first_glyph(w);
        const int own = resemblance(w, have.data() + r * cols, first, first_had[r], true);
        int best = own + min_moved_glyphs / 2, best_shift = 0;
        for (int step = 1; step <= 2 * max_scroll; ++step) {
            const int shift = step % 2 ? (step + 1) / 2 : -step / 2;  // nearest first
            const int src = r + shift;
            // Never up from the top row: a terminal keeps what leaves it in its history.
            if (src < 0 || src >= Screen::rows || (shift > 0 && r == 0)) continue;
            const int like = resemblance(w, have.data() + src * cols, first, first_had[src], false);
            if (like > best) {
                best = like;
                best_shift = shift;
            }
        }
        if (best_shift != 0) moved.push_back({r, best_shift});
    }
    // Neighbouring rows that moved alike scroll together, and so do rows apart whose rows
    // between are already right once moved the same way (a blank row, a frame's edge).
    auto moved_intact = [&](int r, int shift) {
        const int src = r + shift;
        return src >= 0 && src < Screen::rows &&
               !row_differs(r + 1, want.data() + r * cols, have.data() + src * cols);
    };
    auto joins = [&](const Moved& prev, const Moved& next) {
        if (next.shift != prev.shift) return false;
        for (int r = prev.row + 1; r < next.row; ++r)
            if (!moved_intact(r, next.shift)) return false;
        return true;
    };
    std::vector<Scroll> scrolls;
    for (size_t i = 0; i < moved.size();) {
        size_t j = i + 1;
        while (j < moved.size() && joins(moved[j - 1], moved[j])) ++j;
        int first = moved[i].row, last = moved[j - 1].row;
        const int shift = moved[i].shift;
        // Rows next to the block that are right once moved go with it, rather than being
        // drawn again after the scroll; never the top row up.
        while (first - 1 >= (shift > 0 ? 1 : 0) && moved_intact(first - 1, shift)) --first;
        while (last + 1 < Screen::rows && moved_intact(last + 1, shift)) ++last;
        Scroll sc = shift > 0 ? Scroll{first, last + shift, shift, 0} : Scroll{first + shift, last, shift, 0};
        sc.fill = fill_colour(sc, want);
        scrolls.push_back(sc);
        i = j;
    }
    return scrolls;
}

int Renderer::first_glyph(const Cell* row) {
    int c = 0;
    while (c < Screen::cols && blank(row[c])) ++c;
    return c;
}

int Renderer::resemblance(const Cell* want, const Cell* have, int pw, int ph, bool own) {
    // Glyphs in the same place, once the rows are moved sideways so that their first glyphs
    // meet when those are the same glyphs. A row from elsewhere must begin alike.
    constexpr int cols = Screen::cols;
    bool alike = pw < cols && ph < cols && std::abs(pw - ph) <= max_slide;
    for (int i = 0; alike && i < 4 && pw + i < cols && ph + i < cols; ++i) alike = same(want[pw + i], have[ph + i]);
    if (!alike && !own) return 0;
    const int k = alike ? pw - ph : 0;
    int matches = 0;
    for (int c = std::max(0, k); c < cols + std::min(0, k); ++c)
        matches += !blank(want[c]) && same(want[c], have[c - k]) ? 1 : 0;
    return matches;
}

int Renderer::fill_colour(const Scroll& s, const Screen::Grid& want) {
    // The rows that come in blank take the colours of the first one's left edge, as a
    // screen's background usually is; failing that, of most of their blanks.
    constexpr int cols = Screen::cols;
    const int n = s.shift > 0 ? s.shift : -s.shift;
    const int fresh_top = s.shift > 0 ? s.bottom - n + 1 : s.top;
    if (blank(want[fresh_top * cols])) return want[fresh_top * cols].attr & 127;
    int count[128] = {};
    for (int i = fresh_top * cols; i < (fresh_top + n) * cols; ++i)
        if (blank(want[i])) ++count[want[i].attr & 127];
    const int a = static_cast<int>(std::max_element(count, count + 128) - count);
    return count[a] > 0 ? a : 7;
}

void Renderer::scroll(const Scroll& s, Erase erase, const Screen::Grid& want, std::string& out) {
    constexpr int cols = Screen::cols;
    const int n = s.shift > 0 ? s.shift : -s.shift;
    const int fresh_top = s.shift > 0 ? s.bottom - n + 1 : s.top;
    // A scrolled row is the terminal's whole row. Where it is the grid's row and erased
    // cells take the pen's colours, the rows that come in are blank in the pen's background.
    // Elsewhere they come in in the default colours, so that nothing beyond the grid is
    // coloured (a terminal may erase in colour whatever its TERM says), and are drawn again
    // in full.
    const bool in_colour = erase.line && options_.scroll_in_colour;
    if (in_colour) {
        pen_for_blanks(s.fill, out);
    } else if (pen_ >= 0) {
        out.append("\x1b[0m");
        pen_ = -1;
    }

    seq::scroll_rows(out, s.top + 1, s.bottom + 1, s.shift);
    // Resetting the region homes the cursor; where that is not known to hold, the next
    // move is absolute.
    at_row_ = erase.cells ? 1 : 0;
    at_col_ = 1;

    Cell* rows = shown_.data();
    if (s.shift > 0)
        std::copy(rows + (s.top + n) * cols, rows + (s.bottom + 1) * cols, rows + s.top * cols);
    else
        std::copy_backward(rows + s.top * cols, rows + (s.bottom + 1 - n) * cols, rows + (s.bottom + 1) * cols);
    for (int i = fresh_top * cols; i < (fresh_top + n) * cols; ++i) rows[i] = in_colour ? erased(pen_) : unlike(want[i]);
}

void Renderer::edit_columns(const Screen& screen, Erase erase, std::string& out) {
    // Inserted columns push cells past the grid's last column, and they come in blank in
    // the pen's background: only on a terminal as wide as the grid that erases in colour.
    if (!options_.column_edits || !erase.line) return;
    const Cell* want = screen.cells().data();
    std::vector<ColumnEdit> runs;
    for (int r = 0; r < Screen::rows; ++r) {
        const Cell* w = want + r * Screen::cols;
        const Cell* h = shown_.data() + r * Screen::cols;
        if (std::memcmp(w, h, sizeof(Cell) * Screen::cols) == 0) continue;
        const std::optional<ColumnEdit> e = row_edit(r, w, h);
        if (!e) continue;
        if (!runs.empty() && runs.back().bottom == r - 1 && runs.back().same_edit(*e))
            runs.back().bottom = r;
        else
            runs.push_back(*e);
    }
    for (const ColumnEdit& e : runs) {
        if (e.bottom == e.top) continue;  // a region has two rows at least; one row has its own edits
        Trial trial(*this, e.top * Screen::cols, (e.bottom - e.top + 1) * Screen::cols);
        trial.attempt([&](std::string& o) { paint_rows(screen, erase, o, e.top, e.bottom + 1); });
        const size_t plain = trial.best_size();
        const size_t edited = trial.attempt([&](std::string& o) {
            apply(e, want, o);
            paint_rows(screen, erase, o, e.top, e.bottom + 1);
        });
        // Only the edit is kept: the rows are drawn with the rest of the frame.
        trial.abandon();
        if (edited < plain) apply(e, want, out);
    }
}

std::optional<Renderer::ColumnEdit> Renderer::row_edit(int row, const Cell* want, const Cell* have) const {
    constexpr int cols = Screen::cols;
    const int r1 = row + 1;
    int at = 0;
    while (at < cols && !differs(r1, at, want[at], have[at])) ++at;
    if (at == cols) return std::nullopt;
    for (int removed = 0; removed <= max_shift; ++removed) {
        // want[at..into) is have[at + removed..) pulled left.
        int into = at;
        while (into + removed < cols && !differs(r1, into, want[into], have[into + removed])) ++into;
        if (into == cols || !blank(want[into])) continue;
        auto fits = [&](int in, int added) {  // the inserted blanks and what they push right
            for (int c = in; c < in + added; ++c)
                if (!blank(want[c]) || background(want[c]) != background(want[in])) return false;
            for (int c = in + added; c < cols; ++c)
                if (differs(r1, c, want[c], have[c - added + removed])) return false;
            return true;
        };
        // At least as many inserted as deleted: the columns a delete pulls in at the right
        // are pushed out again.
        for (int added = std::max(removed, 1); added <= removed + max_shift && into + added <= cols; ++added) {
            if (!fits(into, added)) continue;
            // Inserted nearer the delete, where the blanks allow, the cursor moves less.
            while (into > at && fits(into - 1, added)) --into;
            return ColumnEdit{row, row, at, removed, into, added, want[into].attr & 127};
        }
    }
    return std::nullopt;
}

void Renderer::apply(const ColumnEdit& e, const Cell* want, std::string& out) {
    constexpr int cols = Screen::cols;
    pen_for_blanks(e.fill, out);
    seq::region(out, e.top + 1, e.bottom + 1);
    cup(e.top + 1, e.at + 1, out);
    if (e.removed > 0) seq::delete_columns(out, e.removed);
    move(e.top + 1, e.into + 1, out);
    seq::insert_columns(out, e.added);
    seq::end_region(out);
    at_row_ = 1;
    at_col_ = 1;
    for (int r = e.top; r <= e.bottom; ++r) {
        Cell* h = shown_.data() + r * cols;
        Cell row[cols];
        std::copy(h, h + e.at, row);
        std::copy(h + e.at + e.removed, h + e.into + e.removed, row + e.at);
        for (int c = e.into; c < e.into + e.added; ++c) row[c] = opened(want[r * cols + c]);
        std::copy(h + e.into + e.removed, h + cols - e.added + e.removed, row + e.into + e.added);
        std::copy(row, row + cols, h);
    }
}

Cell Renderer::opened(Cell want) const { return options_.insert_in_colour ? erased(pen_) : unlike(want); }

void Renderer::erase_screen(uint8_t attr, std::string& out) {
    set_pen(attr, out);
    seq::erase_screen(out);
    at_row_ = at_col_ = 1;
    shown_.fill(erased_by_pen());
}

void Renderer::paint_rows(const Screen& screen, Erase erase, std::string& out, int first, int end) {
    const Cell* want = screen.cells().data();
    Cell* have = shown_.data();
    for (int r = first; r < end; ++r) {
        const Cell* w = want + r * Screen::cols;
        Cell* h = have + r * Screen::cols;
        if (std::memcmp(w, h, sizeof(Cell) * Screen::cols) == 0) continue;
        if (erase.line)
            paint_row_or_shift(r + 1, w, h, erase, out);
        else
            paint_row(r + 1, w, h, erase, 0, Screen::cols, out);
    }
}

void Renderer::draw_changes(const Screen& screen, Erase erase, std::string& out) {
    // Glyphs of one colour scattered among others (a frame's edges round a banner) cost
    // two colour changes each time; drawn first, all of them, they cost one. The commonest
    // colour among the changed glyphs is tried that way against drawing row by row.
    const Cell* w = screen.cells().data();
    const Cell* h = shown_.data();
    int count[256] = {};
    int glyphs = 0, changes = 0, last = -1;  // changes of colour from one changed glyph to the next
    for (int r = 0; r < Screen::rows; ++r) {
        const int start = r * Screen::cols;
        if (std::memcmp(w + start, h + start, sizeof(Cell) * Screen::cols) == 0) continue;
        for (int i = start; i < start + Screen::cols; ++i) {
            if (blank(w[i]) || same(w[i], h[i])) continue;
            ++count[w[i].attr];
            ++glyphs;
            changes += w[i].attr != last ? 1 : 0;
            last = w[i].attr;
        }
    }
    if (changes < min_layer_changes) return paint_rows(screen, erase, out);
    const int most = static_cast<int>(std::max_element(count, count + 256) - count);
    if (glyphs - count[most] < min_layer_glyphs || count[most] < min_layer_glyphs)
        return paint_rows(screen, erase, out);
    Trial trial(*this, 0, Screen::rows * Screen::cols);
    trial.attempt([&](std::string& rows) { paint_rows(screen, erase, rows); });
    trial.attempt([&](std::string& layered) {
        layer_ = most;
        for (int r = 0; r < Screen::rows; ++r)
            paint_row(r + 1, w + r * Screen::cols, shown_.data() + r * Screen::cols, erase, 0, Screen::cols, layered);
        layer_ = -1;
        paint_rows(screen, erase, layered);
    });
    trial.commit(out);
}

void Renderer::paint_row_or_shift(int row, const Cell* w, Cell* h, Erase erase, std::string& out) {
    constexpr int cols = Screen::cols;
    int first = 0;
    while (first < cols && !differs(row, first, w[first], h[first])) ++first;
    if (first == cols) return;  // it looks as it should already
    Cell had[cols];
    std::copy(h, h + cols, had);
    Trial trial(*this, (row - 1) * cols, cols);
    if (row < Screen::rows) {
        // The next row's first change, where the cursor goes on to.
        const Cell* next_w = w + cols;
        const Cell* next_h = h + cols;
        int next = 0;
        while (next < cols && !differs(row + 1, next, next_w[next], next_h[next])) ++next;
        if (next < cols)
            trial.count_move_on([this, row, next] { return move_cost(row + 1, next + 1); });
    }
    trial.attempt([&](std::string& plain) { paint_row(row, w, h, erase, 0, cols, plain); });
    if (trial.best_size() < min_tried_row) return trial.commit(out);  // too little to gain on

    // Content moved right by k, as a window's right edge does when it grows: inserting k
    // cells (ICH) in front of it puts it in place, and only the rest is written.
    for (int k = 1; k <= (options_.shifts_cells ? max_shift : 0); ++k) {
        int from = cols;  // w[from..] is had[from - k..] moved right
        while (from > k && !differs(row, from - 1, w[from - 1], had[from - 1 - k])) --from;
        int fixed = 0, glyphs = 0;  // cells the move puts right, and how many are glyphs
        for (int j = from; j < cols; ++j) {
            if (!differs(row, j, w[j], had[j])) continue;
            ++fixed;
            glyphs += blank(w[j]) ? 0 : 1;
        }
        if (fixed < 2 || glyphs == 0) continue;
        const int at = from - k;
        trial.attempt([&](std::string& tried) {
            paint_row(row, w, h, erase, 0, at, tried);
            move_to(row, at + 1, w, h, tried);
            pen_for_blanks(pen_ >= 0 && !blank(w[at]) ? pen_ : w[at].attr, tried);
            seq::insert_chars(tried, k);
            std::copy_backward(had + at, had + cols - k, h + cols);
            for (int c = at; c < from; ++c) h[c] = opened(w[c]);
            paint_row(row, w, h, erase, at, cols, tried);
        });
        // Blanks before the inserted cells that are wrong as they stand (what a growing
        // window's left edge leaves behind) need not be written either: deleting them (DCH)
        // and inserting as many cells more puts blanks there. What the delete pulls in at
        // the row's end, the insert pushes out again.
        if (!blank(w[at])) continue;
        int p = at;
        while (p > 0 && blank(w[p - 1]) && background(w[p - 1]) == background(w[at])) --p;
        const int d = at - p;
        if (d == 0) continue;
        trial.attempt([&](std::string& tried) {
            move_to(row, p + 1, w, h, tried);
            pen_for_blanks(w[p].attr, tried);
            seq::delete_chars(tried, d);
            seq::insert_chars(tried, k + d);
            std::copy_backward(had + at, had + cols - k, h + cols);
            for (int c = p; c < from; ++c) h[c] = opened(w[c]);
            paint_row(row, w, h, erase, 0, cols, tried);
        });
    }

    // The rest of the row erased in its commonest blank first, then the other cells written.
    uint8_t count[128] = {};  // blanks still to be made, by colour
    int fill = 0, most = 0;
    for (int j = first; j < cols; ++j) {
        if (!blank(w[j]) || !differs(row, j, w[j], had[j])) continue;
        const int a = w[j].attr & 127;
        if (++count[a] > most) {
            most = count[a];
            fill = a;
        }
    }
    if (most >= min_erased_first) {
        trial.attempt([&](std::string& tried) {
            move_to(row, first + 1, w, h, tried);
            pen_for_blanks(fill, tried);
            seq::erase_to_line_end(tried);
            std::fill(h + first, h + cols, erased_by_pen());
            paint_row(row, w, h, erase, first, cols, tried);
        });
    }
    trial.commit(out);
}

}  // namespace console
