// termbox as a peer: its back buffer takes each frame's changed cells and tb_present sends
// what differs from what it showed. 256-colour mode where the terminal has the colours,
// otherwise its 8 colours with bold for the bright foregrounds. It has no blink.
#include <termbox.h>

#include <cstdlib>
#include <stdexcept>

#include "console/cp437.h"
#include "console/utf8.h"
#include "peer.h"

namespace bench {

namespace {

class TermboxPeer : public Peer {
public:
    explicit TermboxPeer(const PeerTerminal& t) : pty_(t.rows, t.cols), eight_(eight_colours(t.term)) {
        setenv("TERM", t.term.c_str(), 1);
        if (tb_init_fd(pty_.slave()) < 0) throw std::runtime_error("tb_init_fd failed");
        tb_select_output_mode(eight_ ? TB_OUTPUT_NORMAL : TB_OUTPUT_256);
        tb_set_cursor(TB_HIDE_CURSOR, TB_HIDE_CURSOR);
    }
    ~TermboxPeer() override { tb_shutdown(); }
    const char* name() const override { return "termbox"; }

    void draw(const Frame& frame) override {
        changed_.each(frame, [&](int r, int c, console::Cell cell) {
            const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
            uint16_t f, b;
            if (eight_) {  // colour numbers from 1, 0 being the default
                f = static_cast<uint16_t>((ansi_of_pc[fg & 7] + 1) | (fg >= 8 ? TB_BOLD : 0));
                b = static_cast<uint16_t>(ansi_of_pc[bg] + 1);
            } else {
                f = static_cast<uint16_t>(ansi_of_pc[fg & 7] + (fg >= 8 ? 8 : 0));
                b = static_cast<uint16_t>(ansi_of_pc[bg]);
            }
            tb_change_cell(c, r, console::decode_utf8(console::cp437_glyph(cell.ch)).cp, f, b);
        });
        if (frame.cursor_shown) tb_set_cursor(frame.col - 1, frame.row - 1);
        else tb_set_cursor(TB_HIDE_CURSOR, TB_HIDE_CURSOR);
    }
    void update() override { tb_present(); }
    std::string take_output() override { return pty_.take(); }

private:
    PeerPty pty_;
    bool eight_;
    ChangedCells changed_;
};

}  // namespace

std::unique_ptr<Peer> make_termbox_peer(const PeerTerminal& terminal) { return std::make_unique<TermboxPeer>(terminal); }

}  // namespace bench
