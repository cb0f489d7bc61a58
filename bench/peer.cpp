/*
 * Shared ground for the peers: a terminal query, raw pseudo-terminals and the list of libraries to
 * compare. A peer's library writes to the slave, and its output is collected from the master
 * without waiting.
 */
#include "peer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "curses_replay.h"

#include <curses.h>
#include <term.h>

namespace bench {

bool eight_colours(const std::string& term) {
    // Through curses' own reading of the entry, leaving its current terminal as it was.
    TERMINAL* was = cur_term;
    // With a place to put the error, setupterm returns on failure; given null it would print a
    // message and exit.
    int error = 0;
    if (setupterm(term.c_str(), -1, &error) != OK) {
        set_curterm(was);
        return false;
    }
    const int colors = tigetnum(const_cast<char*>("colors"));
    // The entry loaded here is freed before the caller's terminal becomes current again; the other
    // order would free the caller's.
    del_curterm(cur_term);
    set_curterm(was);
    // tigetnum gives a negative number when the entry has no colour count, which counts as false
    // here.
    return colors > 0 && colors < 16;
}

void open_raw_pty(int rows, int cols, int& master, int& slave) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
    termios t{};
    tcgetattr(slave, &t);
    // Raw mode also turns off output processing, so a newline reaches the master as written,
    // without an added carriage return.
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

PeerPty::PeerPty(int rows, int cols) { open_raw_pty(rows, cols, master_, slave_); }

PeerPty::~PeerPty() {
    close(slave_);
    close(master_);
}

std::string PeerPty::take() {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Reached when nothing is waiting or the read fails; what was gathered so far is returned,
        // possibly empty.
        return out;
    }
}

std::vector<std::unique_ptr<Peer>> make_peers(const PeerTerminal& terminal) {
    std::vector<std::unique_ptr<Peer>> peers;
    // A library that cannot draw on this terminal at all is left out of its table.
    auto add = [&](const char* name, std::unique_ptr<Peer> (*make)(const PeerTerminal&)) {
        // A constructor that throws, as CursesReplay does when newterm fails, costs only its own
        // entry.
        try {
            peers.push_back(make(terminal));
        } catch (const std::exception& e) {
            std::printf("(%s left out on %s: %s)\n", name, terminal.term.c_str(), e.what());
        }
    };
    add("curses", [](const PeerTerminal& t) -> std::unique_ptr<Peer> {
        return std::make_unique<CursesReplay>(false, t.term.c_str(), t.rows, t.cols);
    });
#ifdef TOLVANES_BENCH_SLANG
    add("S-Lang", make_slang_peer);
#endif
#ifdef TOLVANES_BENCH_TICKIT
    add("tickit", make_tickit_peer);
#endif
#ifdef TOLVANES_BENCH_TERMBOX
    add("termbox", make_termbox_peer);
#endif
    return peers;
}

}  // namespace bench
