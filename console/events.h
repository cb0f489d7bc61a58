// Event traps (function keys, the periodic timer) and the error state.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

namespace console {

constexpr int timer_trap = 0;  // key traps are 1 to 10, for F1 to F10
constexpr int max_key_trap = 10;

enum class TrapState { off, armed, held };

class Events {
public:
    using Handler = std::function<void()>;

    // Period in ticks for a period in whole seconds: 18.2 ticks a second, rounded.
    static constexpr int64_t period_ticks(int seconds) { return 18LL * seconds + (seconds + 2) / 5; }

    // Raises error 5 for a period outside 1 to 86400.
    void set_timer_handler(int seconds, Handler handler, int64_t now_tick);
    // These raise error 5 for a trap that is neither the timer nor a key 1 to 10.
    void set_key_handler(int key, Handler handler);
    void arm(int trap, int64_t now_tick);
    void disarm(int trap);
    TrapState state(int trap) const { return traps_[checked(trap)].state; }
    bool remembered(int trap) const { return traps_[checked(trap)].remembered; }

    // Keyboard side: a press of Fn is taken from the input when its trap is armed or held.
    // It never raises: a key outside 1 to 10 is not captured.
    bool captures_key(int key) const { return is_key(key) && traps_[key].state != TrapState::off; }
    void capture_key(int key) {
        if (is_key(key)) captured_[key] = true;
    }

    // Tick side: counts the timer down to now; an expiry reloads it at once.
    void advance_to(int64_t now_tick);
    std::optional<int64_t> next_expiry_tick() const;

    // Set asynchronously when something may need recording; also shared with the terminal.
    std::atomic<bool>& attention() { return attention_; }
    // Captured presses or an expiry not yet recorded.
    bool has_unrecorded() const;
    // Nothing to record and nothing due: the cost of a quiet step boundary.
    bool quiet() const { return !attention_.load(std::memory_order_relaxed) && queue_.empty(); }

    // Turns captured presses and expiries into remembered events; due ones join the queue.
    void record();
    // Runs the handler of the first due trap, unless the error handler is running.
    void run_one();
    bool any_due() const { return !queue_.empty(); }

    // The error state: set while the error handler runs.
    void begin_error(int code) {
        handling_ = true;
        error_code_ = code;
    }
    void end_error() {
        handling_ = false;
        error_code_ = 0;
    }
    bool handling_error() const { return handling_; }
    int error_code() const { return error_code_; }

private:
    struct Trap {
        Handler handler;
        TrapState state = TrapState::off;
        bool remembered = false;
    };
    class Hold;

    static bool is_key(int key) { return key >= 1 && key <= max_key_trap; }
    // The trap's index; error 5 for anything else.
    static size_t checked(int trap);
    void record_event(int trap);
    void make_due(int trap);
    void drop_from_queue(int trap);
    void end_hold(int trap);

    std::array<Trap, max_key_trap + 1> traps_{};
    std::array<bool, max_key_trap + 1> captured_{};
    bool expired_ = false;
    std::atomic<bool> attention_{false};
    std::deque<int> queue_;

    int64_t period_ = 0;
    bool running_ = false;
    int64_t next_expiry_ = 0;

    bool handling_ = false;
    int error_code_ = 0;
};

}  // namespace console
