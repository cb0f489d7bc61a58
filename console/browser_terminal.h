// The browser as a terminal and a display: the page draws the screen's cells (no terminal
// bytes), sends keys, and hosts every wait, which yields to the browser until a key arrives
// or the deadline passes. Built only for the web.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "console/browser_keys.h"
#include "console/console.h"
#include "console/key.h"
#include "console/display.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/text_copy.h"

namespace console {

class BrowserTerminal : public Terminal, public Display {
public:
    BrowserTerminal();
    ~BrowserTerminal() override;
    BrowserTerminal(const BrowserTerminal&) = delete;
    BrowserTerminal& operator=(const BrowserTerminal&) = delete;

    // The console whose screen the page draws (after each flush and before each wait) and
    // which says what keys mean anything now.
    void attach(const Console& con) {
        console_ = &con;
        screen_ = &con.screen();
    }

    // Nothing reaches the page as bytes: it is shown cells; keys come whole.
    void write(std::string_view) override {}
    size_t read_available(char*, size_t) override { return 0; }
    void read_keys(std::vector<Key>& out) override;
    void wait(std::optional<int64_t> deadline_ns, bool want_input) override;
    TermSize size() override { return {Screen::rows, Screen::cols}; }
    void set_attention_flag(std::atomic<bool>* flag) override { attention_ = flag; }
    bool take_repaint_request() override { return false; }
    bool gone() override { return false; }
    void waiting_for_key(bool waiting) override { waiting_for_key_ = waiting; }
    void screen_shown(std::string_view name) override;
    void offer_choice(int row, std::string_view keys) override;
    void leave_unspoken(int row, int col, std::string_view text) override;

    // Display: the page gets the cells and the cursor, and a bell as an event.
    void show(Screen& screen, TermSize size) override;

    // From the page. Each gives true when the program has input to wake for; a key only
    // when it means something now (and is no browser shortcut), else it stays the browser's.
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
    void push_input(const std::vector<Key>& keys);
    // What a listener is told of the screen, once it is complete.
    std::string spoken() const { return screen_ ? spoken_text(*screen_, unspoken_) : std::string(); }

    static inline BrowserTerminal* current_ = nullptr;
    const Console* console_ = nullptr;
    const Screen* screen_ = nullptr;
    std::atomic<bool>* attention_ = nullptr;
    std::vector<Key> input_;
    std::vector<Choice> choices_;
    std::vector<Unspoken> unspoken_;
    bool announce_due_ = false;  // a new screen, not yet told
    bool waiting_for_key_ = false;
    // What the page was last given.
    uint64_t shown_version_ = ~uint64_t{0};
    int shown_cursor_ = -1;
};

}  // namespace console
