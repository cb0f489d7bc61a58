// The far end of a pseudo-terminal behind a link: a relay that carries the program's output
// at a chosen rate and one-way latency into a libvterm screen, whose answers (and the keys
// typed at it) go back with the same latency. Used by the end-to-end tests and the
// benchmarks alike.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace far_end {

int64_t now_ns();  // CLOCK_MONOTONIC

class Relay {
public:
    // The master side of the pseudo-terminal the program (or what runs it) has for its own.
    explicit Relay(int master, int rows = 25, int cols = 80);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Types keys at the terminal: after any answer still on its way, never inside it.
    void type(std::string_view keys);
    // Carries bytes both ways until done() holds; the time it held, or -1 at the timeout.
    int64_t until(const std::function<bool()>& done, int timeout_ms = 60000);
    // The screen's rows 2 to 25 as text (UTF-8): row 1 holds the clock.
    std::string text() const;
    // One row (1-based) as text.
    std::string row(int r) const;
    bool shows(const std::string& want) const { return text() == want; }
    bool blinks(int row, int col) const;
    // Whether the pseudo-terminal has ended (everything on its side closed it).
    bool ended() const { return ended_; }

    // Bytes a second the link carries from the program (what goes back is a few bytes).
    double rate = 960;
    // How long a byte takes to cross, each way.
    int latency_ms = 0;
    // Whether the terminal's answers (to status requests) go back.
    bool answers = true;
    // How they go back, as terminals do it: each answer through `answer` (empty: none),
    // `delay_ms` late, a byte every `gap_ms` when that is not 0.
    std::function<std::string(std::string_view)> answer;
    int delay_ms = 0;
    int gap_ms = 0;

private:
    // libvterm shows a character cut between two writes as U+FFFD, as a terminal that
    // reads a link in small pieces would not: a cut character waits for its rest.
    void feed(const char* p, size_t n);
    void send(std::string_view bytes);

    void answer_back(std::string_view bytes);
    void deliver();  // what has crossed by now, both ways

    std::deque<std::pair<int64_t, std::string>> due_;      // going back, with when it arrives
    std::deque<std::pair<int64_t, std::string>> arriving_;  // from the program, likewise
    std::string held_;
    int master_;
    bool ended_ = false;
    int rows_, cols_;
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace far_end
