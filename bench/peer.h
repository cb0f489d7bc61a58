// A screen-update library drawing the scripted session's frames: the peers the renderer is
// measured against. Each gets the frames' changed cells, as an application would draw them,
// and is asked to bring the terminal up to date; what it sent is read back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session.h"

namespace bench {

// The terminal a peer draws for: its TERM (the same terminal as that library knows it),
// size, and whether it takes 24-bit colour.
struct PeerTerminal {
    std::string term = "xterm-256color";
    int rows = 25, cols = 80;
    bool truecolor = false;
};

// The cells of a frame that differ from the last frame's (every cell the first time), each
// handed to put(row, col, cell), 0-based: what a peer library is told to draw.
class ChangedCells {
public:
    template <class Put>
    void each(const Frame& frame, Put&& put) {
        for (int r = 0; r < console::Screen::rows; ++r)
            for (int c = 0; c < console::Screen::cols; ++c) {
                const console::Cell cell = frame.cells[r * console::Screen::cols + c];
                console::Cell& had = shown_[r * console::Screen::cols + c];
                if (!first_ && had == cell) continue;
                had = cell;
                put(r, c, cell);
            }
        first_ = false;
    }

private:
    console::Screen::Grid shown_{};
    bool first_ = true;
};

class Peer {
public:
    virtual ~Peer() = default;
    virtual const char* name() const = 0;
    // Puts the frame's changed cells (all of them the first time) and the cursor into the
    // library's screen: not what is compared.
    virtual void draw(const Frame& frame) = 0;
    // Brings the terminal up to date: the part that compares with the renderer.
    virtual void update() = 0;
    // What the terminal got since the last call.
    virtual std::string take_output() = 0;
};

// Every peer this build has (the bench skips a library it did not find), curses first.
std::vector<std::unique_ptr<Peer>> make_peers(const PeerTerminal& terminal);

// Whether a terminal has 8 colours only, so that a bright foreground is bold there.
bool eight_colours(const std::string& term);

// The PC colour order (blue first) in the ANSI one (red first), and back.
inline constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC text palette as 24-bit colours (0xRRGGBB).
inline constexpr int vga_rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// A pseudo-terminal of the peer's size in raw mode, its slave for the library, its master
// read back without waiting.
// A pseudo-terminal of that size in raw mode, its master not blocking.
void open_raw_pty(int rows, int cols, int& master, int& slave);

class PeerPty {
public:
    PeerPty(int rows, int cols);
    ~PeerPty();
    PeerPty(const PeerPty&) = delete;
    PeerPty& operator=(const PeerPty&) = delete;
    int slave() const { return slave_; }
    // What arrived on the master since the last call.
    std::string take();

private:
    int master_ = -1, slave_ = -1;
};

std::unique_ptr<Peer> make_slang_peer(const PeerTerminal& terminal);
std::unique_ptr<Peer> make_tickit_peer(const PeerTerminal& terminal);
std::unique_ptr<Peer> make_termbox_peer(const PeerTerminal& terminal);

}  // namespace bench
