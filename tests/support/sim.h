// A virtual terminal and clock: the whole program runs in-process at full speed, with keys
// typed at chosen virtual times or when the screen shows what a test waits for.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/clock.h"
#include "console/display.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "console/text_copy.h"

namespace sim {

constexpr int64_t ms = 1'000'000;
constexpr int64_t sec = 1'000'000'000;

// Key strings as an xterm sends them.
std::string f(int n);  // F1 to F12
inline const std::string enter = "\r";

// Thrown when the program waits for a key and the test has nothing more to type or time.
struct Stop {};

// The virtual terminal, its clock, and a display at the grid level: a simulation given the
// host as its display looks at the screen itself, and no terminal bytes are made. Given an
// ANSI display over the host instead, it gets the bytes the program sends.
class Host : public console::Terminal, public console::Clock, public console::Display {
public:
    // Local time at monotonic 0: 2026-12-22 10:00:00.00 unless set.
    explicit Host(console::LocalTime start = {2026, 12, 22, 10, 0, 0, 0});

    // Terminal
    void write(std::string_view bytes) override;
    bool output_pending() override;
    int64_t link_ns(size_t bytes) override {
        return link_bytes_per_second > 0 ? static_cast<int64_t>(bytes) * sec / link_bytes_per_second : 0;
    }
    size_t read_available(char* buf, size_t cap) override;
    void wait(std::optional<int64_t> deadline_ns, bool want_input) override;
    console::TermSize size() override { return size_; }
    void set_size(console::TermSize size) { size_ = size; }
    void set_attention_flag(std::atomic<bool>* flag) override { attention_ = flag; }
    bool take_repaint_request() override { return false; }
    bool gone() override { return false; }
    void waiting_for_key(bool waiting) override { waiting_for_key_ = waiting; }
    void screen_shown(std::string_view name) override {
        screen_names.emplace_back(name);
        choices.clear();
        unspoken.clear();
    }
    void offer_choice(int row, std::string_view keys) override { choices[row] = std::string(keys); }
    void leave_unspoken(int row, int col, std::string_view text) override {
        std::erase_if(unspoken, [&](const console::Unspoken& u) { return u.row == row && u.col == col; });
        unspoken.push_back({row, col, std::string(text)});
    }
    // The texts left unspoken on the screen shown.
    std::vector<console::Unspoken> unspoken;
    // The screen names told, in order, and the choices offered since the last one.
    std::vector<std::string> screen_names;
    std::map<int, std::string> choices;

    // Display
    void show(console::Screen& screen, console::TermSize size) override;

    // Clock
    int64_t monotonic_ns() const override { return now_; }
    console::LocalTime local_time() const override;

    // Moves the virtual clock forward (never back).
    void advance_to(int64_t ns) { now_ = std::max(now_, ns); }

    // Bytes that arrive at a virtual time (monotonic ns).
    void at(int64_t when_ns, std::string bytes) { timed_.emplace(when_ns, Arrival{std::move(bytes), {}}); }
    // Bytes that arrive now.
    void type(const std::string& bytes);
    // The terminal takes a new size at a virtual time, or now.
    void resize_at(int64_t when_ns, console::TermSize size) { timed_.emplace(when_ns, Arrival{{}, size}); }
    void resize(console::TermSize size);

    // Types the bytes as soon as the program waits (for time or for a key) and the
    // condition holds; steps are taken in order.
    void when(std::function<bool()> condition, std::string bytes, std::string what = {});
    // Types once the program waits for a key.
    void then_type(std::string bytes, std::string what = {});
    // Types the bytes each time the program waits for a key while the condition holds;
    // the first key wait where it does not hold ends the step.
    void each_time(std::function<bool()> condition, std::string bytes, std::string what = {});
    // Resizes the terminal once the program waits and the condition holds.
    void when_resized(std::function<bool()> condition, console::TermSize size, std::string what = {});
    // Runs a check the next time the program waits for a key, before later steps.
    void check(std::function<void()> body);

    size_t steps_left() const { return steps_.size() - next_step_; }
    bool waiting_for_key() const { return waiting_for_key_; }
    // Virtual time after which the run is stopped as hung.
    int64_t limit_ns = 3600 * sec;
    size_t output_bytes = 0;
    int bells = 0;  // bells shown, or bell bytes written (no other output holds that byte)
    // A link that carries this many bytes a second; 0: everything arrives at once. Bytes
    // written wait on the link and arrive as virtual time passes.
    int64_t link_bytes_per_second = 0;
    // Called with the bytes as they arrive at the terminal.
    std::function<void(std::string_view)> on_output;
    // Called at every wait, before the steps: lets a test watch the screen as it changes.
    std::function<void()> on_wait;

private:
    struct Step {
        std::function<bool()> condition;  // empty: when the program waits for a key
        std::function<void()> body;
        std::string bytes;
        std::string what;
        bool repeat = false;
        std::optional<console::TermSize> size = std::nullopt;
    };
    // Typed bytes, or a new terminal size.
    struct Arrival {
        std::string bytes;
        std::optional<console::TermSize> size;
    };

    void arrive(const Arrival& a);

    bool take_step();
    // Hands on what the link has carried by now.
    void deliver();
    int64_t link_drained_at() const;

    int64_t now_ = 0;
    int64_t start_epoch_ = 0;
    console::TermSize size_{};
    std::string input_;
    std::multimap<int64_t, Arrival> timed_;
    std::vector<Step> steps_;
    size_t next_step_ = 0;
    std::atomic<bool>* attention_ = nullptr;
    bool waiting_for_key_ = false;
    std::string link_;        // written, not yet arrived
    int64_t link_since_ = 0;  // when the link's first byte began to travel
};

// A local time as milliseconds of a day count (no time zone), and back.
int64_t epoch_ms_of(const console::LocalTime& t);
console::LocalTime local_time_of(int64_t epoch_ms);

// Row text of the screen as UTF-8 (columns from..to, 1-based, inclusive).
std::string row_text(const console::Screen& screen, int row, int from = 1, int to = 80);
// True when the row holds the UTF-8 text starting at the column.
bool shows(const console::Screen& screen, int row, int col, std::string_view text);

}  // namespace sim
