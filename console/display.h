// Where the console shows its screen: it hands over the finished grid, and the display
// puts it before the user, as terminal bytes, as cells for a page, or not at all.
#pragma once

#include <cstdint>
#include <vector>

#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class Display {
public:
    virtual ~Display() = default;

    // Shows the screen as it stands, on a terminal of that size: the cells, the cursor
    // (position, visibility, entry shape), and one bell if any rang, whose pending bells
    // it takes.
    virtual void show(Screen& screen, TermSize size) = 0;
    // True while what was shown last has not yet reached the user: a frame shown now
    // would only queue behind it.
    virtual bool behind() { return false; }
    // About how long showing the screen now would take to reach the user; 0 where the
    // display keeps up.
    virtual int64_t show_ns(const Screen& screen, TermSize size) {
        (void)screen;
        (void)size;
        return 0;
    }
    // The same for showing each of the screens in turn, as frames one after another.
    virtual int64_t show_each_ns(const std::vector<Screen>& screens, TermSize size) {
        (void)screens;
        (void)size;
        return 0;
    }
    // What the user sees is no longer known (a resize, a resume): the next frame is whole.
    virtual void invalidate() {}
};

}  // namespace console
