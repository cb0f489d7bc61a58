#include "console/renderer.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/ascii_glyphs.h"
#include "console/cp437.h"
#include "console/renderer_cells.h"
#include "console/sequences.h"
#include "console/terminfo.h"

namespace console {

using namespace cells;

namespace {

constexpr std::string_view sync_begin = "\x1b[?2026h";
constexpr std::string_view sync_end = "\x1b[?2026l";
constexpr std::string_view notice_text = "TOLVANES needs a terminal of at least 80 columns by 25 rows";

// Frames below this size go out bare: a terminal takes them in whole, and the markers
// would cost more than the frame. Larger ones are shown at once, never half drawn.
constexpr size_t sync_from = 1024;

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

void Renderer::Trial::commit(std::string& out) {
    r_.restore(best_sent_);
    std::memcpy(cells_, best_cells_, sizeof(Cell) * count_);
    out.append(best_);
}

void Renderer::Trial::abandon() {
    r_.restore(start_);
    std::memcpy(cells_, start_cells_, sizeof(Cell) * count_);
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
    std::string out;
    // The cursor shows again over its cell, in its foreground on many terminals: a cell
    // drawn only for what shows while the cursor was hidden is written again whole.
    const int row = screen.row(), col = std::min(screen.col(), Screen::cols);
    const int at = (row - 1) * Screen::cols + col - 1;
    const Cell want = screen.cells()[at];
    const Cell shown = shown_[at];
    if (valid_ && !notice_shown_ && !(shown.ch == want.ch && pen_for(shown) == pen_for(want))) {
        seq::cup(out, row, col);
        seq::sgr(out, -1, static_cast<uint8_t>(pen_for(want)), options_.truecolor);
        if (options_.utf8) {
            out.append(wide_[want.ch].bytes, wide_[want.ch].size);
        } else {
            const Narrow n = narrow_[want.ch];
            out.append(n.line ? options_.smacs : options_.rmacs);  // whichever set was in force
            out += n.ch;
        }
    }
    // The shell gets its own characters back whatever set was in force.
    if (!options_.utf8) out.append(options_.rmacs);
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
