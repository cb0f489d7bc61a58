// S-Lang's screen management as a peer: SLsmg's virtual screen, one colour object for each
// attribute, blink as blink (SLtt_Blink_Mode, not as a bright background).
#include <slang.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "console/cp437.h"
#include "console/utf8.h"
#include "peer.h"

namespace bench {

namespace {

// Feeds frames to S-Lang and hands back the terminal bytes it produces. The constructor points
// S-Lang at a pseudo-terminal and builds a colour object for each attribute value; draw then
// writes changed cells to the virtual screen, update has S-Lang work out the output, and
// take_output collects it, in that order. S-Lang keeps its state in globals, so two of these
// objects alive at once would disturb each other.
class SlangPeer : public Peer {
public:
    explicit SlangPeer(const PeerTerminal& t) : pty_(t.rows, t.cols) {
        const bool eight = eight_colours(t.term);
        if (t.truecolor) setenv("COLORTERM", "truecolor", 1);
        else unsetenv("COLORTERM");
        SLang_TT_Write_FD = pty_.slave();
        SLtt_Blink_Mode = 1;
        SLutf8_enable(1);
        if (SLtt_initialize(const_cast<char*>(t.term.c_str())) != 0) throw std::runtime_error("SLtt_initialize failed");
        SLtt_Use_Ansi_Colors = 1;
        // Set before SLsmg_init_smg, which sizes the virtual screen from these globals.
        SLtt_Screen_Rows = t.rows;
        SLtt_Screen_Cols = t.cols;
        // One object per PC attribute (0 is the default one S-Lang keeps for itself).
        for (int attr = 0; attr < 256; ++attr) {
            // Bit 7 is blink, so the background has three bits: 0x9E gives foreground 14,
            // background 1, blink, in object 159.
            const int fg = attr & 15, bg = (attr >> 4) & 7;
            const int obj = attr + 1;
            if (t.truecolor) {
                // Seven characters and the terminating null.
                char f[8], b[8];
                std::snprintf(f, sizeof f, "#%06X", vga_rgb[fg]);
                std::snprintf(b, sizeof b, "#%06X", vga_rgb[bg]);
                SLtt_set_color(obj, nullptr, f, b);
            } else {
                const int ansi = ansi_of_pc[fg & 7] + (!eight && fg >= 8 ? 8 : 0);
                SLtt_set_color_fgbg(obj, static_cast<SLtt_Char_Type>(ansi), static_cast<SLtt_Char_Type>(ansi_of_pc[bg]));
            }
            SLtt_Char_Type extra = 0;
            if (attr & 128) extra |= SLTT_BLINK_MASK;
            if (eight && fg >= 8) extra |= SLTT_BOLD_MASK;
            if (extra) SLtt_add_color_attribute(obj, extra);
        }
        if (SLsmg_init_smg() < 0) throw std::runtime_error("SLsmg_init_smg failed");
    }
    ~SlangPeer() override {
        SLsmg_reset_smg();
        SLang_TT_Write_FD = -1;
    }
    const char* name() const override { return "S-Lang"; }

    void draw(const Frame& frame) override {
        changed_.each(frame, [](int r, int c, console::Cell cell) {
            SLsmg_gotorc(r, c);
            SLsmg_set_color(cell.attr + 1);
            SLsmg_write_char(console::decode_utf8(console::cp437_glyph(cell.ch)).cp);
        });
        const int want = frame.cursor_shown ? 1 : 0;
        // cursor_ starts at -1, matching neither state, so the first frame sets the visibility.
        if (want != cursor_) {
            SLtt_set_cursor_visibility(want);
            cursor_ = want;
        }
        // Comes after the cells, whose writing moves the position; the frame counts from 1, S-Lang
        // from 0.
        if (frame.cursor_shown) SLsmg_gotorc(frame.row - 1, frame.col - 1);
    }
    void update() override { SLsmg_refresh(); }
    std::string take_output() override {
        // S-Lang buffers its output, so without this flush the tail of a frame could be missed.
        SLtt_flush_output();
        return pty_.take();
    }

private:
    PeerPty pty_;
    ChangedCells changed_;
    int cursor_ = -1;
};

}  // namespace

std::unique_ptr<Peer> make_slang_peer(const PeerTerminal& terminal) { return std::make_unique<SlangPeer>(terminal); }

}  // namespace bench
