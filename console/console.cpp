#include "console/console.h"

#include <algorithm>
#include <vector>

#include "console/error.h"

namespace console {

Console::Console(Terminal& terminal, Clock& clock, Display& display)
    : terminal_(terminal), clock_(clock), display_(display) {
    terminal_.set_attention_flag(&events_.attention());
}

Console::~Console() { terminal_.set_attention_flag(nullptr); }

void Console::service_events() {
    if (screen_.version() != flushed_version_) flush_if_due();
    if (events_.quiet()) return;
    if (events_.attention().exchange(false)) {
        gather();
        events_.record();
    }
    events_.run_one();
}

void Console::set_colors(std::optional<int> fg, std::optional<int> bg, std::optional<int> border) {
    service_events();
    screen_.set_colors(fg, bg, border);
}

void Console::move_cursor(std::optional<int> row, std::optional<int> col, std::optional<int> visible) {
    service_events();
    screen_.move_cursor(row, col, visible);
}

void Console::clear_screen() {
    service_events();
    screen_.clear_screen();
}

void Console::write_text(std::string_view text, bool line_end) {
    service_events();
    screen_.write_text(text, line_end);
}

void Console::write_integer(int value) {
    service_events();
    screen_.write_integer(value);
}

std::string Console::read_key() {
    service_events();
    if (typeahead_.empty()) return {};
    Key k = typeahead_.front();
    typeahead_.pop_front();
    return key_value_text(k);
}

std::string Console::enter_line(std::string_view prompt) {
    service_events();
    key_use_ = KeyUse::line_entry;
    return console::enter_line(screen_, *this, prompt);
}

void Console::open_for_reading(std::string_view name, int number) {
    service_events();
    flush();  // opening may take long: what was drawn shows meanwhile
    files_.open_for_reading(name, number);
}

std::string Console::read_file_line(int number) {
    service_events();
    if (screen_.version() != flushed_version_ && files_.next_line_reads_file(number)) flush();
    return files_.read_file_line(number);
}

bool Console::skip_past_line(int number, std::string_view line) {
    service_events();
    if (screen_.version() != flushed_version_ && files_.next_line_reads_file(number)) flush();
    return files_.skip_past_line(number, line);
}

void Console::close_file(int number) {
    service_events();
    files_.close_file(number);
}

void Console::pause_seconds(int seconds) {
    service_events();
    auto length = static_cast<uint16_t>(seconds);
    if (length == 0) return;
    int64_t target = now_tick() + 18LL * length;
    pump(ns_of_tick(target), Wake::deadline);
}

void Console::draw_framed_window(const WindowParams& params) {
    service_events();
    int64_t deadline = program_ns();
    // How long the opening takes, drawn on a copy first: a slow link is then not given a
    // step that would still be on its way when the window is open.
    if (terminal_.link_ns(1) > 0) {
        int64_t cells = 0;
        Screen trial = screen_;
        std::vector<Screen> steps;
        console::draw_framed_window(trial, params, [&](int step_cells) {
            cells += step_cells;
            steps.push_back(trial);
        });
        const int64_t opening_ns = cells * 1'000'000'000LL / window_cells_per_second;
        opening_ends_ns_ = clock_.monotonic_ns() + opening_ns;
        // A link that cannot carry the steps in the time they take would show a few of
        // them and then hold up the open window by as long as they took: the open window
        // goes at once instead (its contents after it), and the program paces the steps
        // as always.
        if (display_.show_each_ns(steps, terminal_.size()) > opening_ns) {
            (void)trial.take_bells();  // they go out with the screen itself
            opening_target_ = std::move(trial);
        }
    }
    // Once it is open, its contents usually follow at once: a slow link gets them in the
    // same frame, not the empty window first.
    struct Opened {
        Console& c;
        ~Opened() {
            c.opening_ends_ns_ = 0;
            c.opening_target_.reset();
            c.opening_ahead_ = false;
            if (c.terminal_.link_ns(1) > 0) c.last_flush_ns_ = c.clock_.monotonic_ns();
        }
    } opened{*this};
    console::draw_framed_window(screen_, params, [&](int cells) {
        // Paced like a display that waits for each retrace, so the opening shows.
        deadline += cells * 1'000'000'000LL / window_cells_per_second;
        pump(deadline, Wake::deadline);
    });
}

void Console::set_timer_handler(int seconds, Events::Handler handler) {
    service_events();
    events_.set_timer_handler(seconds, std::move(handler), now_tick());
}

void Console::set_key_handler(int key, Events::Handler handler) {
    service_events();
    events_.set_key_handler(key, std::move(handler));
}

void Console::arm_trap(int trap) {
    service_events();
    events_.arm(trap, now_tick());
}

void Console::disarm_trap(int trap) {
    service_events();
    events_.disarm(trap);
}

void Console::wait_for_key_or_event() { pump(std::nullopt, Wake::key_or_event); }

void Console::flush() { flush(false); }

void Console::flush(bool always) {
    last_flush_ns_ = clock_.monotonic_ns();
    frame_owed_ = !always && display_.behind();
    if (frame_owed_) return;
    const TermSize size = terminal_.size();
    // Nothing drawn since, nothing to repaint and the same size: the terminal shows it all.
    if (screen_.version() == flushed_version_ && size == flushed_size_ && !repaint_due_) return;
    // The open window goes ahead as soon as the terminal takes a frame; a step after it
    // would only take some of it back.
    if (!always && opening_ahead_) return;
    if (!always && opening_target_) {
        display_.show(*opening_target_, size);
        opening_target_.reset();
        opening_ahead_ = true;
        return;
    }
    if (!always && opening_ends_ns_ != 0 && terminal_.link_ns(1) > 0) {
        // A step that arrives after the window is open only holds up the finished screen.
        if (display_.show_ns(screen_, size) > std::max<int64_t>(opening_ends_ns_ - last_flush_ns_, 0)) return;
    }
    flushed_version_ = screen_.version();
    flushed_size_ = size;
    repaint_due_ = false;
    display_.show(screen_, size);
}

int64_t Console::program_ns() const {
    const int64_t now = too_small_since_ ? *too_small_since_ : clock_.monotonic_ns();
    return now - stood_still_ns_;
}

void Console::follow_size(int64_t now_ns) {
    const TermSize size = terminal_.size();
    const bool too_small = size.rows < Screen::rows || size.cols < Screen::cols;
    if (too_small && !too_small_since_) {
        too_small_since_ = now_ns;
    } else if (!too_small && too_small_since_) {
        stood_still_ns_ += now_ns - *too_small_since_;
        too_small_since_.reset();
    }
}

void Console::flush_if_due() {
    if (clock_.monotonic_ns() - last_flush_ns_ >= frame_ns) flush();
}

void Console::finish_output() {
    if (terminal_.gone()) return;
    terminal_.drain(clock_.monotonic_ns() + final_output_ns);
    flush(true);  // even before the terminal has shown the last frame: the program ends
}

void Console::gather() {
    if (terminal_.gone()) throw ProgramExit{1};
    if (terminal_.take_repaint_request()) {
        display_.invalidate();
        repaint_due_ = true;
    }
    int64_t now = clock_.monotonic_ns();
    follow_size(now);
    // Keys typed at the notice cannot be meant for the screen behind it, which the user
    // cannot see: they are dropped, with one bell for what arrived together.
    bool dropped = false;
    auto take = [&] {
        if (too_small_since_)
            dropped = dropped || !decoded_.empty();
        else
            classify(decoded_);
    };
    // The escape timeout follows the link, as the terminal last measured it.
    decoder_.set_escape_timeout(terminal_.escape_timeout_ns().value_or(KeyDecoder::esc_timeout_ns));
    char buf[4096];
    while (typeahead_.size() < typeahead_limit) {
        size_t n = terminal_.read_available(buf, sizeof buf);
        if (n == 0) break;
        decoded_.clear();
        decoder_.feed(std::string_view(buf, n), now, decoded_);
        take();
    }
    decoded_.clear();
    decoder_.expire(now, decoded_);
    terminal_.read_keys(decoded_);
    take();
    events_.advance_to(now_tick());
    if (terminal_.gone()) throw ProgramExit{1};
    if (dropped) {
        screen_.ring_bell();
        flush();
    }
}

void Console::classify(const std::vector<Key>& keys) {
    for (Key k : keys) {
        int fn = function_key_number(k);
        if (fn != 0 && events_.captures_key(fn))
            events_.capture_key(fn);
        else if (typeahead_.size() < typeahead_limit)
            typeahead_.push_back(k);
    }
}

void Console::pump(std::optional<int64_t> deadline_ns, Wake wake) {
    bool for_key = wake != Wake::deadline;
    if (for_key) terminal_.waiting_for_key(true);
    for (;;) {
        flush();
        // What this gathers needs no second look at the next step; what comes after it
        // raises the flag again.
        events_.attention().store(false);
        gather();
        if (events_.has_unrecorded()) events_.attention().store(true);
        if (for_key && !typeahead_.empty()) break;
        if (wake == Wake::key_or_event && !events_.quiet()) break;
        if (deadline_ns && program_ns() >= *deadline_ns) break;

        // The deadline and the timer are in program time; while it stands still only a
        // key, a resize or the key decoder's own timeout wakes the wait.
        std::optional<int64_t> wake_at;
        auto sooner = [&](std::optional<int64_t> t) {
            if (t && (!wake_at || *t < *wake_at)) wake_at = t;
        };
        if (!too_small_since_) {
            sooner(deadline_ns);
            if (auto expiry = events_.next_expiry_tick()) sooner(ns_of_tick(*expiry));
            if (wake_at) *wake_at += stood_still_ns_;
        }
        sooner(decoder_.deadline_ns());
        // The terminal caught up while input was read: the newest screen goes at once.
        if (frame_owed_ && !display_.behind()) continue;
        // One that asked to be drawn again (a resize, a resume) gets it before the wait.
        if (repaint_due_) flush();
        terminal_.wait(wake_at, typeahead_.size() < typeahead_limit);
    }
    if (for_key) terminal_.waiting_for_key(false);
}

Key Console::wait_key() {
    for (;;) {
        if (!typeahead_.empty()) {
            Key k = typeahead_.front();
            typeahead_.pop_front();
            return k;
        }
        pump(std::nullopt, Wake::key);
    }
}

void Console::discard_typeahead() {
    gather();
    typeahead_.clear();
}

void Console::short_pause() { pump(program_ns() + 300'000'000, Wake::deadline); }

bool Console::takes_key(Key k) const {
    if (int fn = function_key_number(k); fn != 0 && events_.captures_key(fn)) return true;
    switch (key_use_) {
        case KeyUse::none: return false;
        case KeyUse::enter: return k == char_key('\r');
        case KeyUse::line_entry: return line_entry_acts_on(k);
        case KeyUse::any_key: return true;
    }
    return false;
}

void Console::hit_any_key() {
    key_use_ = KeyUse::any_key;
    short_pause();
    discard_typeahead();
    wait_key();
}

}  // namespace console
