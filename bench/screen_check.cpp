#include "screen_check.h"

#include <vterm.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/utf8.h"
#include "peer.h"

namespace bench {

namespace {

// Whether a libvterm colour shows PC colour pc: by palette number, or as its 24-bit colour;
// the terminal's default colour is none of them.
bool shows(const VTermColor& c, int pc, bool bold, bool eight) {
    if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return false;
    if (VTERM_COLOR_IS_RGB(&c))
        return (c.rgb.red << 16 | c.rgb.green << 8 | c.rgb.blue) == vga_rgb[pc];
    if (!VTERM_COLOR_IS_INDEXED(&c)) return false;
    const int index = c.indexed.idx;
    // With 8 colours, bold is the bright half.
    if (eight && index < 8) return index == ansi_of_pc[pc & 7] && bold == (pc >= 8);
    return index == ansi_of_pc[pc & 7] + (pc >= 8 ? 8 : 0);
}

}  // namespace

ScreenCheck::ScreenCheck(int rows, int cols, bool eight, bool blank_blink)
    : vt_(vterm_new(rows, cols)), eight_(eight), blank_blink_(blank_blink) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

ScreenCheck::~ScreenCheck() { vterm_free(vt_); }

// libvterm 0.1.4 takes 24-bit colours only with semicolons, and at most 16 parameters to a
// sequence. The colon forms ("38:2::R:G:B" as xterm-direct's terminfo sends it, or
// "38:2:R:G:B") are given to it as "38;2;R;G;B", and a longer SGR as several, split between
// its colours and attributes: the same meaning.
void ScreenCheck::feed(std::string_view bytes) {
    std::string fed;
    fed.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || i + 1 >= bytes.size() || bytes[i + 1] != '[') {
            fed += bytes[i];
            continue;
        }
        size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
        if (end >= bytes.size() || bytes[end] != 'm') {
            fed += bytes[i];
            continue;
        }
        std::string params(bytes.substr(i + 2, end - i - 2));
        for (size_t at; (at = params.find("8:2::")) != std::string::npos;) params.replace(at, 5, "8;2;");
        std::vector<std::string> list;
        for (size_t from = 0;;) {
            const size_t stop = params.find_first_of(";:", from);
            list.push_back(params.substr(from, stop == std::string::npos ? std::string::npos : stop - from));
            if (stop == std::string::npos) break;
            from = stop + 1;
        }
        std::vector<std::string> sequence;
        auto flush = [&] {
            fed += "\x1b[";
            for (size_t k = 0; k < sequence.size(); ++k) fed += (k ? ";" : "") + sequence[k];
            fed += 'm';
            sequence.clear();
        };
        for (size_t k = 0; k < list.size();) {
            size_t n = 1;  // a colour goes whole
            if ((list[k] == "38" || list[k] == "48") && k + 1 < list.size()) n = list[k + 1] == "2" ? 5 : 3;
            n = std::min(n, list.size() - k);
            if (sequence.size() + n > 16) flush();
            sequence.insert(sequence.end(), list.begin() + static_cast<long>(k), list.begin() + static_cast<long>(k + n));
            k += n;
        }
        flush();
        i = end;
    }
    vterm_input_write(vt_, fed.data(), fed.size());
}

std::string ScreenCheck::differs(const Frame& frame) const {
    char where[160];
    for (int r = 0; r < console::Screen::rows; ++r)
        for (int c = 0; c < console::Screen::cols; ++c) {
            const console::Cell want = frame.cells[r * console::Screen::cols + c];
            VTermScreenCell got{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &got);
            const std::string_view glyph = console::cp437_glyph(want.ch);
            const uint32_t cp = console::decode_utf8(glyph).cp;
            const uint32_t shown = got.chars[0] ? got.chars[0] : ' ';
            const int fg = want.attr & 15, bg = (want.attr >> 4) & 7;
            const char* what = nullptr;
            if (shown != cp) what = "glyph";
            else if (!shows(got.bg, bg, false, false)) what = "background";
            else if (glyph != " " && !shows(got.fg, fg, got.attrs.bold, eight_)) what = "foreground";
            else if (glyph != " " && bool(got.attrs.blink) != bool(want.attr & 128)) what = "blink";
            // There a blinking blank shows as a bright background, never as the blank it is.
            else if (glyph == " " && blank_blink_ && got.attrs.blink) what = "blink on a blank";
            if (what) {
                std::snprintf(where, sizeof where, "%s at row %d, column %d", what, r + 1, c + 1);
                return where;
            }
        }
    if (frame.cursor_shown) {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        if (pos.row != frame.row - 1 || pos.col != frame.col - 1) {
            std::snprintf(where, sizeof where, "cursor at row %d, column %d", pos.row + 1, pos.col + 1);
            return where;
        }
        // Many terminals draw the cursor in the foreground of the cell under it (alacritty,
        // Konsole's outline), so there a blank's foreground shows too.
        const console::Cell want = frame.cells[pos.row * console::Screen::cols + pos.col];
        VTermScreenCell got{};
        vterm_screen_get_cell(screen_, pos, &got);
        if (!shows(got.fg, want.attr & 15, got.attrs.bold, eight_)) {
            std::snprintf(where, sizeof where, "foreground under the cursor at row %d, column %d", pos.row + 1,
                          pos.col + 1);
            return where;
        }
    }
    return {};
}

}  // namespace bench
