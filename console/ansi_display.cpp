#include "console/ansi_display.h"

#include <algorithm>
#include <string>
#include <utility>

namespace console {

AnsiDisplay::AnsiDisplay(Terminal& terminal, TerminalProfile profile)
    : terminal_(terminal), renderer_(std::move(profile)) {}

void AnsiDisplay::start(const Screen& screen) {
    finish(screen);
    terminal_.write(renderer_.start_sequence());
}

void AnsiDisplay::finish(const Screen& screen) {
    std::string bytes = renderer_.finish_sequence(screen);
    if (bytes == finish_) return;
    finish_ = bytes;
    terminal_.set_finish_bytes(std::move(bytes));
}

void AnsiDisplay::show(Screen& screen, TermSize size) {
    const std::string bytes = renderer_.frame(screen, size);
    if (bytes.empty()) return;
    terminal_.write_frame(bytes);
    // A signal that ends the program leaves the cursor where the screen has it, over the
    // cell as the screen has it.
    finish(screen);
}

int64_t AnsiDisplay::show_ns(const Screen& screen, TermSize size) {
    // Drawn on copies: what is shown and the screen's bells stay as they are.
    Renderer probe = renderer_;
    Screen shown = screen;
    return terminal_.link_ns(probe.frame(shown, size).size());
}

int64_t AnsiDisplay::show_each_ns(const std::vector<Screen>& screens, TermSize size) {
    Renderer probe = renderer_;
    size_t bytes = 0;
    for (const Screen& screen : screens) {
        Screen shown = screen;
        bytes += probe.frame(shown, size).size();
    }
    return terminal_.link_ns(bytes);
}

}  // namespace console
