// The screen on a terminal that takes ANSI bytes: the renderer's frames, the bytes that
// prepare the terminal and put it back, and no frame queued while the terminal is behind.
#pragma once

#include <cstdint>

#include "console/display.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/terminal_profile.h"

namespace console {

class AnsiDisplay : public Display {
public:
    // The terminal must outlive the display.
    explicit AnsiDisplay(Terminal& terminal, TerminalProfile profile = {});

    // Clears the terminal for the grid; from then on the terminal is put back, cursor
    // where the screen has it, however the program ends.
    void start(const Screen& screen);
    // The screen as it ends: the bytes that put the terminal back leave the cursor there.
    void finish(const Screen& screen);

    void show(Screen& screen, TermSize size) override;
    bool behind() override { return terminal_.output_pending(); }
    int64_t show_ns(const Screen& screen, TermSize size) override;
    int64_t show_each_ns(const std::vector<Screen>& screens, TermSize size) override;
    void invalidate() override { renderer_.invalidate(); }

    Renderer& renderer() { return renderer_; }

private:
    Terminal& terminal_;
    Renderer renderer_;
    std::string finish_;  // the finish bytes the terminal holds
};

}  // namespace console
