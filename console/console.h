// The console the application calls: screen, keyboard, files, pauses, windows and traps.
// Every operation is a step: it first services pending events.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/display.h"
#include "console/events.h"
#include "console/files.h"
#include "console/key.h"
#include "console/key_use.h"
#include "console/keys.h"
#include "console/line_entry.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/window.h"

namespace console {

class Console : private LineEntryHost {
public:
    static constexpr size_t typeahead_limit = 8192;
    // A colour display that waits for each retrace writes about this many cells a second.
    static constexpr int64_t window_cells_per_second = 15700;
    // While the program works, what it drew waits at most about one display frame.
    static constexpr int64_t frame_ns = 20'000'000;
    // At the end, a terminal that is behind gets this long to take the last screen.
    static constexpr int64_t final_output_ns = 10'000'000'000;

    // The terminal must outlive the console: it is handed the console's attention flag.
    // The screen is shown on the display, which must outlive the console too.
    Console(Terminal& terminal, Clock& clock, Display& display);
    // Takes the attention flag back first, so a signal that comes during the teardown
    // finds no flag rather than one in a destroyed object.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Text screen.
    void set_colors(std::optional<int> fg, std::optional<int> bg = {}, std::optional<int> border = {});
    void move_cursor(std::optional<int> row, std::optional<int> col = {}, std::optional<int> visible = {});
    void clear_screen();
    void write_text(std::string_view text, bool line_end = false);
    void write_integer(int value);

    // Keyboard, line entry, files.
    std::string read_key();  // never waits: "", one character, or 0 and a scan code
    std::string enter_line(std::string_view prompt);
    void open_for_reading(std::string_view name, int number);
    std::string read_file_line(int number);
    // FileTable::skip_past_line, with what was drawn shown before the file is read.
    bool skip_past_line(int number, std::string_view line);
    void close_file(int number);

    // Time and windows.
    void pause_seconds(int seconds);
    void draw_framed_window(const WindowParams& params);
    LocalTime local_time() const { return clock_.local_time(); }

    // Traps.
    void set_timer_handler(int seconds, Events::Handler handler);
    void set_key_handler(int key, Events::Handler handler);
    void arm_trap(int trap);
    void disarm_trap(int trap);
    void service_events();

    // Sleeps until a key is waiting or an event is due; the wait loops call it
    // when a key read finds nothing, so that waiting costs no CPU.
    void wait_for_key_or_event();
    // Hands what was drawn to the display. While the display has not shown what it had
    // before, nothing new is handed over: once it has, the newest screen goes as one frame.
    void flush();
    // At the end of the program: the last screen reaches the terminal, within a bound.
    void finish_output();

    // Notes for terminals that can use them (a page title, rows to click); not steps.
    void screen_shown(std::string_view name) { terminal_.screen_shown(name); }
    void offer_choice(int row, std::string_view keys) { terminal_.offer_choice(row, keys); }
    void leave_unspoken(int row, int col, std::string_view text) { terminal_.leave_unspoken(row, col, text); }
    // What the program reads next (a line entry says so itself); not a step.
    void expect_keys(KeyUse use) { key_use_ = use; }
    // Whether a key means anything now: an armed (or held) function key, or a key that what
    // is read next acts on. A host may keep every other key for itself.
    bool takes_key(Key k) const;

    // The fatal ending's "Hit any key": a short pause, type-ahead dropped, one key awaited.
    void hit_any_key();
    void close_all_files() override { files_.close_all(); }

    Screen& screen() { return screen_; }
    const Screen& screen() const { return screen_; }
    Events& events() { return events_; }
    FileTable& files() { return files_; }
    Display& display() { return display_; }
    int64_t now_tick() const { return tick_of_ns(program_ns()); }
    // The monotonic clock less the time the terminal was too small for the screen: while
    // the size notice shows, no pause or timer moves the program on.
    int64_t program_ns() const;

private:
    enum class Wake { deadline, key, key_or_event };

    // Reads and classifies input, advances the timer.
    void gather();
    void classify(const std::vector<Key>& keys);
    void pump(std::optional<int64_t> deadline_ns, Wake wake);
    // Starts or ends the stand-still as the terminal's size crosses the screen's.
    void follow_size(int64_t now_ns);
    // Flushes when something was drawn and a frame's time has passed since the last try.
    void flush_if_due();
    // always: even while the terminal is behind.
    void flush(bool always);

    // LineEntryHost
    Key wait_key() override;
    void discard_typeahead() override;
    void short_pause() override;

    Terminal& terminal_;
    Clock& clock_;
    Screen screen_;
    Events events_;
    FileTable files_;
    Display& display_;
    KeyDecoder decoder_;
    std::deque<Key> typeahead_;
    std::vector<Key> decoded_;
    KeyUse key_use_ = KeyUse::none;
    std::optional<int64_t> too_small_since_;  // monotonic, while the notice shows
    int64_t stood_still_ns_ = 0;             // the stand-stills that ended
    // The screen's version when last rendered; a screen never drawn on needs no flush yet.
    uint64_t flushed_version_ = 0;
    TermSize flushed_size_{0, 0};  // the terminal's size at that frame
    bool repaint_due_ = false;     // the terminal must be drawn again in full
    int64_t last_flush_ns_ = 0;                // when a flush was last tried
    bool frame_owed_ = false;                  // the last flush found the display behind
    int64_t opening_ends_ns_ = 0;              // a framed window opens until then (monotonic)
    // On a link too slow for a window's opening: the open window, to go before its steps.
    std::optional<Screen> opening_target_;
    bool opening_ahead_ = false;               // it went
};

}  // namespace console
