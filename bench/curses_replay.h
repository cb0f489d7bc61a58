// The same frames drawn by the curses library on a pseudo-terminal: the peer the
// renderer is measured against.
#pragma once

#include <string>

#include "peer.h"
#include "session.h"

namespace bench {

class CursesReplay : public Peer {
public:
    // A pseudo-terminal of rows x cols with the curses screen on its slave side; or, with
    // to_null, output to /dev/null. A terminal of direct colour (xterm-direct) gets the
    // exact palette, as ours does with COLORTERM=truecolor; one of 8 colours gets 64 pairs
    // and bold for the bright foregrounds.
    explicit CursesReplay(bool to_null = false, const char* term = "xterm-256color", int rows = 25, int cols = 80);
    ~CursesReplay() override;
    const char* name() const override { return "curses"; }
    CursesReplay(const CursesReplay&) = delete;
    CursesReplay& operator=(const CursesReplay&) = delete;

    // Puts the frame's changed cells (all of them the first time) into the window and
    // the cursor where the frame has it: the drawing an application does, not timed.
    void draw(const Frame& frame) override;
    // Brings the terminal up to date: the part that compares with the renderer.
    void update() override;
    // What the terminal got since the last call.
    std::string take_output() override;

private:
    void drain();

    int master_ = -1, slave_ = -1;
    void* screen_ = nullptr;  // SCREEN*
    void* out_ = nullptr;     // FILE*
    void* in_ = nullptr;      // FILE*
    std::string pending_;
    console::Screen::Grid shown_{};
    bool first_ = true;
    int cursor_ = -1;
    // A terminal of 8 colours and 64 pairs (screen, the Linux console): a bright
    // foreground is its colour in bold.
    bool eight_ = false;
};

}  // namespace bench
