#include "console/renderer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/cp437.h"

namespace console {

namespace {

constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
constexpr std::string_view notice_text = "TOLVANES needs a terminal of at least 80 columns by 25 rows";

// PC colour order (blue first) against ANSI order (red first).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int r, g, b;
};
constexpr Rgb vga_palette[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

void put_number(std::string& out, int n) {
    char buf[12];
    int i = sizeof buf;
    do {
        buf[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    out.append(buf + i, sizeof buf - i);
}

// SGR parameters, built without allocating.
struct Params {
    char buf[64];
    size_t len = 0;

    void sep() {
        if (len > 0) buf[len++] = ';';
    }
    void num(int n) {
        char tmp[4];
        int i = sizeof tmp;
        do {
            tmp[--i] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        std::memcpy(buf + len, tmp + i, sizeof tmp - i);
        len += sizeof tmp - i;
    }
    void rgb(int kind, Rgb c) {
        sep();
        num(kind);
        buf[len++] = ';';
        num(2);
        for (int v : {c.r, c.g, c.b}) {
            buf[len++] = ';';
            num(v);
        }
    }
};

void add_fg(Params& p, int fg, bool truecolor) {
    if (truecolor) return p.rgb(38, vga_palette[fg]);
    p.sep();
    p.num((fg >= 8 ? 90 : 30) + ansi_of_pc[fg & 7]);
}

void add_bg(Params& p, int bg, bool truecolor) {
    if (truecolor) return p.rgb(48, vga_palette[bg]);
    p.sep();
    p.num(40 + ansi_of_pc[bg]);
}

int fg_of(int attr) { return attr & 15; }
int bg_of(int attr) { return (attr >> 4) & 7; }
bool blink_of(int attr) { return (attr & 128) != 0; }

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

}  // namespace

Renderer::Renderer(RenderOptions options) : options_(options) {}

void Renderer::invalidate() {
    valid_ = false;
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
    out.append(sync_begin);
    const size_t empty = out.size();

    if (size.rows < Screen::rows || size.cols < Screen::cols) {
        if (!notice_shown_) draw_notice(size, out);
    } else {
        paint(screen, out);
        place_cursor(screen, out);
    }
    if (bells > 0) out += '\a';

    if (out.size() == empty) return {};
    out.append(sync_end);
    return out;
}

void Renderer::paint(const Screen& screen, std::string& out) {
    const bool full = !valid_;
    const bool want_hidden = screen.entry_cursor == EntryCursor::none && !screen.cursor_visible();
    if (want_hidden) hide_cursor(out);  // before drawing, so it never flickers over the cells
    if (full) {
        // Clears what a shell or an old size left outside the grid.
        out.append("\x1b[0m\x1b[2J");
        pen_ = -1;
    }
    const Cell* want = screen.cells().data();
    Cell* have = shown_.data();
    for (int r = 0; r < Screen::rows; ++r) {
        const Cell* w = want + r * Screen::cols;
        Cell* h = have + r * Screen::cols;
        if (!full && std::memcmp(w, h, sizeof(Cell) * Screen::cols) == 0) continue;
        for (int c = 0; c < Screen::cols; ++c) {
            if (!full && w[c] == h[c]) continue;
            put_cell(r + 1, c + 1, w, out);
            h[c] = w[c];
        }
    }
    valid_ = true;
}

void Renderer::put_cell(int row, int col, const Cell* row_cells, std::string& out) {
    const Cell cell = row_cells[col - 1];
    move_to(row, col, row_cells, out);
    set_pen(cell.attr, out);
    out.append(cp437_glyph(cell.ch));
    if (col == Screen::cols) {
        at_row_ = 0;  // wrap pending: only a CUP may follow
    } else {
        at_col_ = col + 1;
    }
}

void Renderer::move_to(int row, int col, const Cell* row_cells, std::string& out) {
    if (at_row_ == row && at_col_ == col) return;
    if (at_row_ != row || at_col_ > col) return cup(row, col, out);

    const int gap = col - at_col_;
    const size_t forward = gap == 1 ? 3 : 3 + digits(gap);
    // The cells in between are unchanged, so sending them again is harmless; it is
    // cheaper than a move when they are few and drawn in the current colours.
    if (pen_ >= 0) {
        size_t bytes = 0;
        bool cheaper = true;
        for (int c = at_col_; c < col && cheaper; ++c) {
            const Cell cell = row_cells[c - 1];
            bytes += cp437_glyph(cell.ch).size();
            cheaper = cell.attr == pen_ && bytes < forward;
        }
        if (cheaper) {
            for (int c = at_col_; c < col; ++c) out.append(cp437_glyph(row_cells[c - 1].ch));
            at_col_ = col;
            return;
        }
    }
    out.append("\x1b[");
    if (gap > 1) put_number(out, gap);
    out += 'C';
    at_col_ = col;
}

void Renderer::cup(int row, int col, std::string& out) {
    out.append("\x1b[");
    if (row != 1 || col != 1) {
        put_number(out, row);
        if (col != 1) {
            out += ';';
            put_number(out, col);
        }
    }
    out += 'H';
    at_row_ = row;
    at_col_ = col;
}

void Renderer::set_pen(uint8_t attr, std::string& out) {
    if (pen_ == attr) return;
    const bool tc = options_.truecolor;
    Params full;
    full.num(0);
    add_fg(full, fg_of(attr), tc);
    add_bg(full, bg_of(attr), tc);
    if (blink_of(attr)) {
        full.sep();
        full.num(5);
    }
    const Params* chosen = &full;
    Params diff;
    if (pen_ >= 0) {
        if (fg_of(attr) != fg_of(pen_)) add_fg(diff, fg_of(attr), tc);
        if (bg_of(attr) != bg_of(pen_)) add_bg(diff, bg_of(attr), tc);
        if (blink_of(attr) != blink_of(pen_)) {
            diff.sep();
            diff.num(blink_of(attr) ? 5 : 25);
        }
        if (diff.len < full.len) chosen = &diff;
    }
    out.append("\x1b[");
    out.append(chosen->buf, chosen->len);
    out += 'm';
    pen_ = attr;
}

void Renderer::hide_cursor(std::string& out) {
    if (cursor_visible_ == 0) return;
    out.append("\x1b[?25l");
    cursor_visible_ = 0;
}

void Renderer::place_cursor(const Screen& screen, std::string& out) {
    const int row = screen.row();
    const int col = std::min(screen.col(), Screen::cols);
    int shape = 0;  // the terminal's own
    if (screen.entry_cursor == EntryCursor::underline) shape = 4;
    if (screen.entry_cursor == EntryCursor::half_block) shape = 2;  // steady block, the nearest

    if (screen.entry_cursor == EntryCursor::none && !screen.cursor_visible()) {
        hide_cursor(out);
        if (at_row_ == 0) cup(row, col, out);  // never leave a wrap pending
        return;
    }
    if (at_row_ != row || at_col_ != col) cup(row, col, out);
    if (cursor_shape_ != shape) {
        out.append("\x1b[");
        put_number(out, shape);
        out.append(" q");
        cursor_shape_ = shape;
    }
    if (cursor_visible_ != 1) {
        out.append("\x1b[?25h");
        cursor_visible_ = 1;
    }
}

void Renderer::draw_notice(TermSize size, std::string& out) {
    hide_cursor(out);
    out.append("\x1b[0m\x1b[2J");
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

std::string Renderer::start_sequence() const { return "\x1b[0m\x1b[H\x1b[2J\x1b[?25l"; }

std::string Renderer::finish_sequence(const Screen& screen) const {
    std::string out = "\x1b[0m\x1b[";
    put_number(out, screen.row());
    out += ';';
    put_number(out, std::min(screen.col(), Screen::cols));
    out.append("H\x1b[0 q\x1b[?25h");
    out.append(sync_end);
    return out;
}

}  // namespace console
