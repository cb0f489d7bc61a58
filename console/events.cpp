/*
 * Turns key presses and timer expiries into handler calls in two stages. record() marks pending
 * events as remembered and queues armed traps; run_one() then takes the front trap and holds it
 * while its handler runs. An event arriving during the hold is remembered but queued only when the
 * hold ends or arm() lifts it. Repeats before a handler starts merge into one.
 */
#include "console/events.h"

#include <algorithm>

#include "console/error.h"

namespace console {

// Ends a trap's hold when its handler returns or is abandoned by an exception.
class Events::Hold {
public:
    Hold(Events& events, int trap) : events_(events), trap_(trap) {}
    ~Hold() { events_.end_hold(trap_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Events& events_;
    int trap_;
};

size_t Events::checked(int trap) {
    if (trap != timer_trap && !is_key(trap)) raise_error(err::illegal_function_call);
    return static_cast<size_t>(trap);
}

void Events::set_timer_handler(int seconds, Handler handler, int64_t now_tick) {
    if (seconds < 1 || seconds > 86400) raise_error(err::illegal_function_call);
    traps_[timer_trap].handler = std::move(handler);
    period_ = period_ticks(seconds);
    // A running timer starts its new period from now; a stopped one gets its first expiry in
    // arm().
    if (running_) next_expiry_ = now_tick + period_;
}

void Events::set_key_handler(int key, Handler handler) {
    if (!is_key(key)) raise_error(err::illegal_function_call);
    traps_[key].handler = std::move(handler);
}

void Events::arm(int trap, int64_t now_tick) {
    Trap& t = traps_[checked(trap)];
    if (t.state == TrapState::armed) return;
    // Only a timer that was off restarts its count; re-arming a held one keeps its rhythm.
    if (t.state == TrapState::off && trap == timer_trap) {
        running_ = true;
        next_expiry_ = now_tick + period_;
    }
    bool was_held = t.state == TrapState::held;
    t.state = TrapState::armed;
    if (was_held && t.remembered) make_due(trap);
}

void Events::disarm(int trap) {
    Trap& t = traps_[checked(trap)];
    t.state = TrapState::off;
    t.remembered = false;
    drop_from_queue(trap);
    if (trap == timer_trap) {
        running_ = false;
        expired_ = false;
    }
}

void Events::advance_to(int64_t now_tick) {
    if (!running_ || now_tick < next_expiry_) return;
    // Expiries stay on the rhythm of the first one; several overdue merge into one.
    next_expiry_ += ((now_tick - next_expiry_) / period_ + 1) * period_;
    expired_ = true;
}

std::optional<int64_t> Events::next_expiry_tick() const {
    if (!running_) return std::nullopt;
    return next_expiry_;
}

bool Events::has_unrecorded() const {
    return expired_ || std::any_of(captured_.begin(), captured_.end(), [](bool c) { return c; });
}

void Events::record() {
    // Keys pending together queue in ascending order, ahead of the timer.
    for (int key = 1; key <= max_key_trap; ++key) {
        if (!captured_[key]) continue;
        captured_[key] = false;
        record_event(key);
    }
    if (expired_) {
        expired_ = false;
        record_event(timer_trap);
    }
}

void Events::record_event(int trap) {
    Trap& t = traps_[trap];
    // An event for a trap that is off is dropped, not saved for a later arm().
    if (t.state == TrapState::off || t.remembered) return;
    t.remembered = true;
    if (t.state == TrapState::armed) make_due(trap);
}

void Events::make_due(int trap) {
    if (std::find(queue_.begin(), queue_.end(), trap) == queue_.end()) queue_.push_back(trap);
}

void Events::drop_from_queue(int trap) {
    queue_.erase(std::remove(queue_.begin(), queue_.end(), trap), queue_.end());
}

void Events::end_hold(int trap) {
    Trap& t = traps_[trap];
    // The handler may have armed or disarmed its own trap; that choice stands.
    if (t.state != TrapState::held) return;
    t.state = TrapState::armed;
    if (t.remembered) make_due(trap);
}

void Events::run_one() {
    if (handling_ || queue_.empty()) return;
    int trap = queue_.front();
    queue_.pop_front();
    Trap& t = traps_[trap];
    // Cleared before the handler runs, so that a new event during it is remembered for another
    // run.
    t.remembered = false;
    t.state = TrapState::held;
    Hold hold(*this, trap);
    if (t.handler) t.handler();
}

}  // namespace console
