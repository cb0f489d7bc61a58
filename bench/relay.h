// The far end of a pseudo-terminal: a relay that reads the program's output at a chosen
// rate into a libvterm screen, which answers the program's status requests back.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <functional>
#include <string>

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

private:
    // libvterm shows a character cut between two writes as U+FFFD, as a terminal that
    // reads a link in small pieces would not: a cut character waits for its rest.
    void feed(const char* p, size_t n);

    std::string held_;
    PtyChild& child_;
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace bench
