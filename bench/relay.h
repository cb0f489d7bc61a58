// The far end of a pseudo-terminal: a relay that reads the program's output at a chosen
// rate into a libvterm screen, which answers the program's status requests back.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "console/screen.h"
#include "pty_child.h"

namespace bench {

// The rows 2 to 25 of a grid as text: row 1 holds the clock, which a run and the recorded
// session do not share.
std::string text_of(const console::Screen::Grid& g);

class Relay {
public:
    explicit Relay(PtyChild& child);
    ~Relay();
    Relay(const Relay&) = delete;
    Relay& operator=(const Relay&) = delete;

    // Types keys at the terminal: after any answer still on its way, never inside it.
    void type(std::string_view keys);
    // Carries bytes at the rate until done() holds; the time it held, or -1.
    int64_t until(const std::function<bool()>& done, int timeout_ms = 60000);
    // The screen's rows 2 to 25 as text.
    std::string text() const;
    bool shows(const std::string& want) const { return text() == want; }
    bool blinks(int row, int col) const;

    // Bytes a second the link carries.
    double rate = 960;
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

    void answer_back(std::string_view bytes);
    void release_answers();

    std::deque<std::pair<int64_t, std::string>> due_;  // answers on their way, with when
    std::string held_;
    PtyChild& child_;
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace bench
