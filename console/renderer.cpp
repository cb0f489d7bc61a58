#include "console/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/ascii_glyphs.h"
#include "console/cp437.h"
#include "console/sequences.h"
#include "console/terminfo.h"

namespace console {

namespace {

constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
constexpr std::string_view notice_text = "TOLVANES needs a terminal of at least 80 columns by 25 rows";

// Frames below this size go out bare: a terminal takes them in whole, and the markers
// would cost more than the frame. Larger ones are shown at once, never half drawn.
constexpr size_t sync_from = 1024;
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

// The cell tests run for every cell of every row tried, so they are inlined even in an
// unoptimised build.
#define HOT [[gnu::always_inline]] inline

HOT bool same(Cell a, Cell b) { return a.ch == b.ch && a.attr == b.attr; }
// A cell that shows no glyph: only its background can be seen. Its foreground and blink
// show nothing (the cell under a visible cursor aside, which is compared whole).
HOT bool blank(Cell c) { return c.ch == ' ' || c.ch == 0; }
HOT int background(Cell c) { return c.attr & 0x70; }
HOT bool looks_same(Cell a, Cell b) { return same(a, b) || (blank(a) && blank(b) && background(a) == background(b)); }
// What an erase in the pen's colours leaves: blanks that never blink.
HOT Cell erased(int pen) { return Cell{' ', static_cast<uint8_t>(pen & 127)}; }
// The pen a cell is written in: a blank's foreground cannot be seen, and its blink must not
// be, as some terminals (rxvt-unicode) show it on the background: blanks look alike
// whether erased or written.
HOT int pen_for(Cell c) { return blank(c) ? c.attr & 127 : c.attr; }
// A cell that never looks like c: what stands for one in the default colours, which no
// cell of the grid has, so that it is drawn again.
HOT Cell unlike(Cell c) { return blank(c) ? Cell{'x', c.attr} : Cell{' ', static_cast<uint8_t>(c.attr ^ 0x70)}; }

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

// Bytes of a cursor move forward by gap columns (CUF).
int forward_cost(int gap) { return seq::relative_cost(gap); }

// Words of the notice in lines of at most width characters; a longer word is cut.
std::vector<std::string_view> wrap(std::string_view text, size_t width) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        while (start < text.size() && text[start] == ' ') ++start;
        if (start >= text.size()) break;
        size_t end = start + width;
        if (end >= text.size()) {
            end = text.size();
        } else {
            size_t space = text.rfind(' ', end);
            if (space != std::string_view::npos && space > start) end = space;
        }
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

// A terminfo string as bytes to send: its padding ("$<5>") is for the terminal's timing,
// not for sending.
std::string without_padding(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            const size_t end = s.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool printable_ascii(char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

Renderer::Renderer(TerminalProfile profile)
    : options_(std::move(profile)),
      linux_console_(options_.cursor_shapes == TerminalProfile::CursorShapes::linux_console) {
    for (int code = 0; code < 256; ++code) {
        const std::string_view g = cp437_glyph(static_cast<uint8_t>(code));
        Utf8& to = wide_[code];
        g.copy(to.bytes, sizeof to.bytes);
        to.size = static_cast<uint8_t>(g.size());
    }
    if (options_.utf8) return;
    options_.smacs = without_padding(options_.smacs);
    options_.rmacs = without_padding(options_.rmacs);
    options_.enacs = without_padding(options_.enacs);
    // The line set is used only where the terminal can switch to it and back, and a piece
    // is drawn from it only where acsc names a printable byte for it.
    char line_byte[128] = {};
    if (!options_.smacs.empty() && !options_.rmacs.empty()) {
        const std::string& a = options_.acsc;
        for (size_t i = 0; i + 1 < a.size(); i += 2)
            if (printable_ascii(a[i]) && printable_ascii(a[i + 1])) line_byte[static_cast<int>(a[i])] = a[i + 1];
    }
    for (int code = 0; code < 256; ++code) {
        const char name = cp437_line_drawing(static_cast<uint8_t>(code));
        const char in_set = name ? line_byte[static_cast<int>(name)] : 0;
        narrow_[code] = in_set ? Narrow{in_set, true} : Narrow{cp437_ascii(static_cast<uint8_t>(code)), false};
    }
}

void Renderer::invalidate() {
    valid_ = false;
    charset_ = -1;
    notice_shown_ = false;
    pen_ = -1;
    at_row_ = 0;
    cursor_visible_ = -1;
    cursor_shape_ = -1;
}

std::string Renderer::frame(Screen& screen, TermSize size) {
    int bells = screen.take_bells();
    if (size != shown_size_) {
        invalidate();
        shown_size_ = size;
    }
    std::string out;
    if (options_.synchronized) out.append(sync_begin);
    const size_t empty = out.size();

    if (size.rows < Screen::rows || size.cols < Screen::cols) {
        if (!notice_shown_) draw_notice(size, out);
    } else {
        Erase erase;
        erase.cells = options_.erase_in_colour;
        erase.line = erase.cells && size.cols == Screen::cols;
        erase.screen = erase.line && size.rows == Screen::rows;
        wrap_ = options_.wraps && size.cols == Screen::cols;
        paint(screen, erase, out);
        place_cursor(screen, out);
    }
    if (bells > 0) out += '\a';

    if (out.size() == empty) return {};
    if (!options_.synchronized) return out;
    if (out.size() - empty < sync_from) return out.substr(empty);
    out.append(sync_end);
    return out;
}

Renderer::Trial::Trial(Renderer& r, int first_cell, int cells)
    : r_(r), cells_(r.shown_.data() + first_cell), count_(cells), start_(r.sent()) {
    std::memcpy(start_cells_, cells_, sizeof(Cell) * count_);
}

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

void Renderer::Trial::commit(std::string& out) {
    r_.restore(best_sent_);
    std::memcpy(cells_, best_cells_, sizeof(Cell) * count_);
    out.append(best_);
}

void Renderer::Trial::abandon() {
    r_.restore(start_);
    std::memcpy(cells_, start_cells_, sizeof(Cell) * count_);
}

void Renderer::paint(const Screen& screen, Erase erase, std::string& out) {
    const bool want_hidden = screen.entry_cursor == EntryCursor::none && !screen.cursor_visible();
    if (want_hidden) hide_cursor(out);  // before drawing, so it never flickers over the cells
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
        rows_changed += std::memcmp(&want[r * Screen::cols], &shown_[r * Screen::cols], sizeof(Cell) * Screen::cols) ? 1 : 0;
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

std::vector<Renderer::Scroll> Renderer::scroll_candidates(const Screen::Grid& want, const Screen::Grid& have) {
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
               std::memcmp(want.data() + r * cols, have.data() + src * cols, sizeof(Cell) * cols) == 0;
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

bool Renderer::repeats(uint8_t ch) const {
    switch (options_.repeat) {
    case TerminalProfile::Repeat::any: return true;
    case TerminalProfile::Repeat::ascii: return wide_[ch].size == 1;
    case TerminalProfile::Repeat::none: break;
    }
    return false;
}

void Renderer::erase_screen(uint8_t attr, std::string& out) {
    set_pen(attr, out);
    seq::erase_screen(out);
    at_row_ = at_col_ = 1;
    shown_.fill(erased(attr));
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

HOT bool Renderer::differs(int row, int col, Cell want, Cell have) const {
    // The cell under a visible cursor shows its foreground too.
    return (row - 1) * Screen::cols + col == exact_cell_ ? !same(want, have) : !looks_same(want, have);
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
            std::fill(h + first, h + cols, erased(pen_));
            paint_row(row, w, h, erase, first, cols, tried);
        });
    }
    trial.commit(out);
}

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
                    std::fill(h + i, h + cols, erased(pen_));
                    return;
                }
                seq::erase_chars(out, n);
                std::fill(h + i, h + last + 1, erased(pen_));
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
    std::fill(have + col, have + col + n, cell);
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
    set_pen(static_cast<uint8_t>(pen_for(cell)), out);
    put_glyph(cell.ch, out);
    have[col - 1] = cell;
    at_col_ = col + 1;  // 81 past the last column: a wrap pending, which a CR ends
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
        // is cheaper than a move when they are few and drawn in the current colours.
        const size_t move_bytes = move_cost(row, col);
        size_t bytes = 0;
        bool cheaper = true;
        for (int c = from; c < col && cheaper; ++c) {
            const Cell cell = want[c - 1];
            const size_t cost = glyph_cost(cell.ch);
            bytes += cost;
            cheaper = pen_for(cell) == pen_ && cost > 0 && bytes < move_bytes;
        }
        if (cheaper) {
            for (int c = from; c < col; ++c) {
                put_glyph(want[c - 1].ch, out);
                have[c - 1] = want[c - 1];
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

HOT void Renderer::set_pen(uint8_t attr, std::string& out) {
    if (pen_ == attr) return;
    seq::sgr(out, pen_, attr, options_.truecolor);
    pen_ = attr;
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

void Renderer::hide_cursor(std::string& out) {
    if (cursor_visible_ == 0) return;
    out.append("\x1b[?25l");
    cursor_visible_ = 0;
}

void Renderer::place_cursor(const Screen& screen, std::string& out) {
    const int row = screen.row();
    const int col = std::min(screen.col(), Screen::cols);
    // The Linux console has its own shapes, among them the lower half block; elsewhere
    // DECSCUSR, where a steady block is the nearest to it.
    int shape = 0;  // the terminal's own
    if (screen.entry_cursor == EntryCursor::underline) shape = linux_console_ ? 2 : 4;
    if (screen.entry_cursor == EntryCursor::half_block) shape = linux_console_ ? 4 : 2;

    if (screen.entry_cursor == EntryCursor::none && !screen.cursor_visible()) {
        hide_cursor(out);
        if (at_row_ == 0 || at_col_ > Screen::cols) move(row, col, out);  // never leave a wrap pending
        return;
    }
    if (at_row_ != row || at_col_ != col) move(row, col, out);
    if (cursor_shape_ != shape && options_.cursor_shapes != TerminalProfile::CursorShapes::none) {
        out.append(linux_console_ ? "\x1b[?" : "\x1b[");
        seq::number(out, shape);
        out.append(linux_console_ ? "c" : " q");
        cursor_shape_ = shape;
    }
    if (cursor_visible_ != 1) {
        out.append("\x1b[?25h");
        cursor_visible_ = 1;
    }
}

void Renderer::draw_notice(TermSize size, std::string& out) {
    hide_cursor(out);
    if (!options_.utf8) switch_charset(false, out);
    out.append("\x1b[0m");
    seq::erase_screen(out);
    pen_ = -1;  // default colours: no attribute byte draws in them
    if (size.rows > 0 && size.cols > 0) {
        auto lines = wrap(notice_text, static_cast<size_t>(size.cols));
        const int shown = std::min(static_cast<int>(lines.size()), size.rows);
        const int top = (size.rows - shown) / 2 + 1;
        for (int i = 0; i < shown; ++i) {
            const int len = static_cast<int>(lines[i].size());
            cup(top + i, (size.cols - len) / 2 + 1, out);
            out.append(lines[i]);
            at_col_ += len;
            if (at_col_ > size.cols) at_row_ = 0;
        }
        if (at_row_ == 0) cup(1, 1, out);
    }
    notice_shown_ = true;
    valid_ = false;
}

std::string Renderer::start_sequence() const {
    std::string out = "\x1b[0m";
    seq::erase_screen(out);
    out.append("\x1b[?25l");
    if (!options_.utf8) out.append(options_.enacs);
    return out;
}

std::string Renderer::finish_sequence(const Screen& screen) const {
    // The shell gets its own characters back whatever set was in force.
    std::string out = options_.utf8 ? "" : options_.rmacs;
    out.append("\x1b[0m\x1b[");
    seq::number(out, screen.row());
    out += ';';
    seq::number(out, std::min(screen.col(), Screen::cols));
    out += 'H';
    if (options_.cursor_shapes != TerminalProfile::CursorShapes::none) out.append(linux_console_ ? "\x1b[?0c" : "\x1b[0 q");
    out.append("\x1b[?25h");
    if (options_.synchronized) out.append(sync_end);
    return out;
}

}  // namespace console
