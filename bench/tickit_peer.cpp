// libtickit as a peer: each frame's changed cells go into a render buffer with the pen of
// their attribute (blanks as erases), which is flushed to the terminal; the cursor by
// TICKIT_TERMCTL_CURSORVIS and tickit_term_goto.
#include <tickit.h>

#include <array>
#include <stdexcept>

#include "console/cp437.h"
#include "console/utf8.h"
#include "peer.h"

namespace bench {

namespace {

class TickitPeer : public Peer {
public:
    explicit TickitPeer(const PeerTerminal& t) : rows_(t.rows), cols_(t.cols) {
        tt_ = tickit_term_new_for_termtype(t.term.c_str());
        if (!tt_) throw std::runtime_error("tickit_term_new_for_termtype failed");
        tickit_term_set_output_func(
            tt_, [](TickitTerm*, const char* bytes, size_t len, void* user) {
                static_cast<TickitPeer*>(user)->out_.append(bytes, len);
            },
            this);
        tickit_term_set_utf8(tt_, true);
        tickit_term_set_size(tt_, t.rows, t.cols);
        const bool eight = eight_colours(t.term);
        for (int attr = 0; attr < 256; ++attr) {
            const int fg = attr & 15, bg = (attr >> 4) & 7;
            TickitPen* pen = tickit_pen_new();
            tickit_pen_set_colour_attr(pen, TICKIT_PEN_FG, ansi_of_pc[fg & 7] + (!eight && fg >= 8 ? 8 : 0));
            tickit_pen_set_colour_attr(pen, TICKIT_PEN_BG, ansi_of_pc[bg]);
            if (t.truecolor) {
                auto rgb = [](int c) {
                    return TickitPenRGB8{uint8_t(c >> 16), uint8_t((c >> 8) & 255), uint8_t(c & 255)};
                };
                tickit_pen_set_colour_attr_rgb8(pen, TICKIT_PEN_FG, rgb(vga_rgb[fg]));
                tickit_pen_set_colour_attr_rgb8(pen, TICKIT_PEN_BG, rgb(vga_rgb[bg]));
            }
            tickit_pen_set_bool_attr(pen, TICKIT_PEN_BLINK, (attr & 128) != 0);
            tickit_pen_set_bool_attr(pen, TICKIT_PEN_BOLD, eight && fg >= 8);
            pens_[attr] = pen;
        }
        rb_ = tickit_renderbuffer_new(t.rows, t.cols);
        // What it sends on its start comes with the first frame, as curses' does. It asks
        // the terminal whether it takes 24-bit colour; one that does answers as xterm does.
        tickit_term_flush(tt_);
        if (t.truecolor) {
            const std::string answer = "\x1bP1$r38:2:0:1:2m\x1b\\";
            tickit_term_input_push_bytes(tt_, answer.data(), answer.size());
        }
        tickit_term_setctl_int(tt_, TICKIT_TERMCTL_CURSORVIS, 0);
        tickit_term_clear(tt_);
    }
    ~TickitPeer() override {
        tickit_renderbuffer_unref(rb_);
        for (TickitPen* p : pens_) tickit_pen_unref(p);
        tickit_term_unref(tt_);
    }
    const char* name() const override { return "tickit"; }

    // A row's changed cells go in as runs of one attribute, as an application writes its
    // text: a run of blanks erased, any other run written as its text, blanks and all.
    void draw(const Frame& frame) override {
        for (int r = 0; r < console::Screen::rows; ++r)
            for (int c = 0; c < console::Screen::cols;) {
                const int i = r * console::Screen::cols + c;
                if (!first_ && shown_[i] == frame.cells[i]) {
                    ++c;
                    continue;
                }
                const uint8_t attr = frame.cells[i].attr;
                std::string text;
                bool blank = true;
                int end = c;
                for (; end < console::Screen::cols; ++end) {
                    const int k = r * console::Screen::cols + end;
                    const console::Cell cell = frame.cells[k];
                    if (cell.attr != attr || (!first_ && shown_[k] == cell)) break;
                    const std::string_view glyph = console::cp437_glyph(cell.ch);
                    blank = blank && glyph == " ";
                    text += glyph;
                    shown_[k] = cell;
                }
                tickit_renderbuffer_setpen(rb_, pens_[attr]);
                if (blank) tickit_renderbuffer_erase_at(rb_, r, c, end - c);
                else tickit_renderbuffer_text_at(rb_, r, c, text.c_str());
                c = end;
            }
        first_ = false;
        cursor_ = frame.cursor_shown;
        row_ = frame.row - 1;
        col_ = frame.col - 1;
    }
    void update() override {
        tickit_renderbuffer_flush_to_term(rb_, tt_);
        if (cursor_ != shown_cursor_) tickit_term_setctl_int(tt_, TICKIT_TERMCTL_CURSORVIS, cursor_ ? 1 : 0);
        shown_cursor_ = cursor_;
        if (cursor_) tickit_term_goto(tt_, row_, col_);
        tickit_term_flush(tt_);
    }
    std::string take_output() override {
        std::string out = std::move(out_);
        out_.clear();
        return out;
    }

private:
    int rows_, cols_;
    TickitTerm* tt_ = nullptr;
    TickitRenderBuffer* rb_ = nullptr;
    std::array<TickitPen*, 256> pens_{};
    std::string out_;
    console::Screen::Grid shown_{};
    bool first_ = true;
    bool cursor_ = false, shown_cursor_ = false;
    int row_ = 0, col_ = 0;
};

}  // namespace

std::unique_ptr<Peer> make_tickit_peer(const PeerTerminal& terminal) { return std::make_unique<TickitPeer>(terminal); }

}  // namespace bench
