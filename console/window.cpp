/*
 * Builds each row of a framed window as a string and pokes it cell by cell into the screen. The
 * caller's values are first cut to their low 8 bits, then turned into an interior rectangle, a
 * frame and two colour attributes that one Painter keeps for the whole call. Without the grow bit
 * there is one draw; with it, a loop draws ever larger rectangles until the full one is reached,
 * running the hook after each draw.
 */
#include "console/window.h"

#include <algorithm>
#include <array>

#include "console/error.h"

namespace console {

namespace {

struct FrameChars {
    uint8_t top_left, line, top_right, side, bottom_left, bottom_right;
};

// Styles 0 to 3; every other value draws like style 4.
constexpr std::array<FrameChars, 5> kFrames{{
    {' ', ' ', ' ', ' ', ' ', ' '},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
    {214, 196, 183, 186, 211, 189},
    {213, 205, 184, 179, 212, 190},
}};

// Interior bounds, inclusive on all four edges; the frame lies one cell outside them.
struct Rect {
    int l, t, r, b;
};

// Keeps references to the screen, frame and title, so all three must outlive it.
class Painter {
public:
    Painter(Screen& screen, const FrameChars& frame, const std::string& title, uint8_t attr, uint8_t shadow_attr,
            bool shadow)
        : screen_(screen), frame_(frame), title_(title), attr_(attr), shadow_attr_(shadow_attr), shadow_(shadow) {}

    // Draws one window at the interior rectangle; gives the number of cells written.
    int draw(const Rect& w) {
        cells_ = 0;
        int width = w.r - w.l + 1;
        std::string top(1, static_cast<char>(frame_.top_left));
        top.append(width, static_cast<char>(frame_.line));
        top.push_back(static_cast<char>(frame_.top_right));
        std::string middle(1, static_cast<char>(frame_.side));
        middle.append(width, ' ');
        middle.push_back(static_cast<char>(frame_.side));
        std::string bottom(1, static_cast<char>(frame_.bottom_left));
        bottom.append(width, static_cast<char>(frame_.line));
        bottom.push_back(static_cast<char>(frame_.bottom_right));

        int n = static_cast<int>(title_.size());
        // A title that doesn't fit is left out whole, not shortened: at width 10, up to 7
        // characters fit. Replacing as many cells as are inserted keeps the row's length.
        if (n >= 1 && n + 2 < width) top.replace(1, n + 2, "[" + title_ + "]");

        put_row(w.t - 1, w.l - 1, top, attr_);
        for (int row = w.t; row <= w.b; ++row) {
            if (shadow_) put_row(row, w.l - 3, "  ", shadow_attr_);
            put_row(row, w.l - 1, middle, attr_);
        }
        if (shadow_) put_row(w.b + 1, w.l - 3, "  ", shadow_attr_);
        put_row(w.b + 1, w.l - 1, bottom, attr_);
        // The shadow is the framed box moved two columns left and one row down, so this row ends
        // at w.r - 1.
        if (shadow_) put_row(w.b + 2, w.l - 3, std::string(width + 2, ' '), shadow_attr_);
        return cells_;
    }

private:
    // Cells past the screen's edge are skipped rather than wrapped.
    void put_row(int row, int col, const std::string& text, uint8_t attr) {
        for (size_t i = 0; i < text.size(); ++i) {
            int c = col + static_cast<int>(i);
            if (row < 1 || row > Screen::rows || c < 1 || c > Screen::cols) continue;
            screen_.poke(row, c, Cell{static_cast<uint8_t>(text[i]), attr});
            ++cells_;
        }
    }

    Screen& screen_;
    const FrameChars& frame_;
    const std::string& title_;
    uint8_t attr_, shadow_attr_;
    bool shadow_;
    int cells_ = 0;
};

// Wraps instead of clamping: -1 becomes 255 and 256 becomes 0, so results are never negative.
int low8(int16_t v) { return static_cast<uint8_t>(v); }

}  // namespace

int draw_framed_window(Screen& screen, const WindowParams& p, const WindowStepHook& after_step) {
    int left = low8(p.left), top = low8(p.top), right = low8(p.right), bottom = low8(p.bottom);
    int style = low8(p.frame_style), flags = low8(p.explode_flags);
    int fg = low8(p.foreground), bg = low8(p.background);
    // An inverted rectangle has no interior to grow towards; like every console call
    // given an argument out of range, it fails before drawing anything.
    if (left > right || top > bottom) raise_error(err::illegal_function_call);
    std::string title = p.title.substr(0, p.title.size() % 256);

    // Foreground 30 on background 1 gives 16 + 128 + 14 = 158; the largest result is 255, so the
    // cast loses nothing.
    uint8_t attr = static_cast<uint8_t>((bg % 8) * 16 + ((fg & 16) ? 128 : 0) + fg % 16);
    uint8_t shadow_attr = static_cast<uint8_t>(fg % 16);
    Painter painter(screen, kFrames[std::min(style, 4)], title, attr, shadow_attr, flags > 1);
    screen.touch();

    auto step = [&](const Rect& r) {
        int cells = painter.draw(r);
        screen.touch();
        if (after_step) after_step(cells);
    };

    if ((flags & 1) == 0) {
        step(Rect{left, top, right, bottom});
        return 1;
    }
    // Columns 10 to 20 and rows 5 to 9 start at 15 to 15 and 7 to 7, then draw 12 to 18 by 6 to 8,
    // then the full size: two draws.
    int h = (right - left) / 2, v = (bottom - top) / 2;
    Rect cur{left + h, top + v, right - h, bottom - v};
    int draws = 0;
    // Testing last gives even a one-cell interior its draw. Clamping to the target edges makes the
    // exit condition reachable, and each rectangle contains the one before, so old frames are
    // painted over.
    do {
        cur.l = std::max(cur.l - 3, left);
        cur.r = std::min(cur.r + 3, right);
        if (cur.t > top) --cur.t;
        if (cur.b < bottom) ++cur.b;
        step(cur);
        ++draws;
    } while (cur.l != left || cur.t != top || cur.r != right || cur.b != bottom);
    return draws;
}

}  // namespace console
