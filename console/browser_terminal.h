// The browser as a terminal and a display: the page draws the screen's cells (no terminal
// bytes), sends keys, and hosts every wait, which yields to the browser until a key arrives
// or the deadline passes. Built only for the web.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "console/browser_keys.h"
#include "console/display.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

class BrowserTerminal : public Terminal, public Display {
public:
    BrowserTerminal();
    ~BrowserTerminal() override;
    BrowserTerminal(const BrowserTerminal&) = delete;
    BrowserTerminal& operator=(const BrowserTerminal&) = delete;

    // The screen the page draws: handed over after each flush and before each wait.
    void attach(const Screen& screen) { screen_ = &screen; }

    // Nothing reaches the page as bytes: it is shown cells.
    void write(std::string_view) override {}
    size_t read_available(char* buf, size_t cap) override;
    void wait(std::optional<int64_t> deadline_ns, bool want_input) override;
    TermSize size() override { return {Screen::rows, Screen::cols}; }
    void set_attention_flag(std::atomic<bool>* flag) override { attention_ = flag; }
    bool take_repaint_request() override { return false; }
    bool gone() override { return false; }
    void waiting_for_key(bool waiting) override { waiting_for_key_ = waiting; }
    void screen_shown(std::string_view name) override;
    void offer_choice(int row, std::string_view keys) override;

    // Display: the page gets the cells and the cursor, and a bell as an event.
    void show(Screen& screen, TermSize size) override;

    // From the page. Each gives true when the program has input to wake for.
    bool key(const BrowserKey& key);
    bool paste(std::string_view text);
    bool choose(int row);

    // Shows the screen as it stands now, when it changed.
    void present();
    // The program ended: the page keeps the last screen and offers a new start.
    void ended(int status, std::string_view message);

    // The one terminal the page talks to.
    static BrowserTerminal* current() { return current_; }

private:
    struct Choice {
        int row;
        std::string keys;
    };
    void push_input(std::string_view bytes);

    static inline BrowserTerminal* current_ = nullptr;
    const Screen* screen_ = nullptr;
    std::atomic<bool>* attention_ = nullptr;
    std::string input_;
    std::vector<Choice> choices_;
    bool waiting_for_key_ = false;
    // What the page was last given.
    uint64_t shown_version_ = ~uint64_t{0};
    int shown_cursor_ = -1;
};

}  // namespace console
