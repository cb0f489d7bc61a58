#include "support/sim.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "console/cp437.h"

namespace sim {

std::string f(int n) {
    static const char* const keys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                       "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
    return keys[n - 1];
}

Host::Host(console::LocalTime start) {
    tm t{};
    t.tm_year = start.year - 1900;
    t.tm_mon = start.month - 1;
    t.tm_mday = start.day;
    t.tm_hour = start.hour;
    t.tm_min = start.minute;
    t.tm_sec = start.second;
    start_epoch_ = static_cast<int64_t>(timegm(&t)) * 1000 + start.hundredths * 10;
}

console::LocalTime Host::local_time() const {
    int64_t epoch_ms = start_epoch_ + now_ / ms;
    time_t secs = static_cast<time_t>(epoch_ms / 1000);
    tm t{};
    gmtime_r(&secs, &t);
    return console::LocalTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                              t.tm_min,         t.tm_sec,       static_cast<int>(epoch_ms % 1000 / 10)};
}

size_t Host::read_available(char* buf, size_t cap) {
    size_t n = std::min(cap, input_.size());
    input_.copy(buf, n);
    input_.erase(0, n);
    return n;
}

void Host::type(const std::string& bytes) {
    input_ += bytes;
    if (attention_) attention_->store(true);
}

void Host::when(std::function<bool()> condition, std::string bytes, std::string what) {
    steps_.push_back(Step{std::move(condition), {}, std::move(bytes), std::move(what)});
}

void Host::then_type(std::string bytes, std::string what) {
    steps_.push_back(Step{{}, {}, std::move(bytes), std::move(what)});
}

void Host::each_time(std::function<bool()> condition, std::string bytes, std::string what) {
    steps_.push_back(Step{std::move(condition), {}, std::move(bytes), std::move(what), true});
}

void Host::check(std::function<void()> body) { steps_.push_back(Step{{}, std::move(body), {}, {}}); }

bool Host::take_step() {
    while (next_step_ < steps_.size()) {
        Step& s = steps_[next_step_];
        if (s.repeat) {
            if (!waiting_for_key_) return false;
            if (!s.condition()) {
                ++next_step_;
                continue;
            }
            type(s.bytes);
            return true;
        }
        bool ready = s.condition ? s.condition() : waiting_for_key_;
        if (!ready) return false;
        ++next_step_;
        if (s.body) {
            s.body();
            continue;
        }
        type(s.bytes);
        return true;
    }
    return false;
}

void Host::wait(std::optional<int64_t> deadline_ns, bool want_input) {
    if (!input_.empty() && want_input) return;
    if (on_wait) on_wait();
    if (take_step()) return;
    // Nothing left to type or to wait for: the run is over where the program waits for a key.
    if (waiting_for_key_ && timed_.empty() && next_step_ >= steps_.size()) throw Stop{};
    auto next = timed_.begin();
    if (next != timed_.end() && (!deadline_ns || next->first <= *deadline_ns)) {
        now_ = std::max(now_, next->first);
        std::string bytes = next->second;
        timed_.erase(next);
        type(bytes);
        return;
    }
    if (deadline_ns) {
        now_ = std::max(now_, *deadline_ns);
        if (now_ > limit_ns) throw std::runtime_error("simulation ran past its time limit");
        return;
    }
    if (next_step_ < steps_.size())
        throw std::runtime_error("program waits for a key, but the next step's condition does not hold: " +
                                 steps_[next_step_].what);
    throw Stop{};
}

std::string row_text(const console::Screen& screen, int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out += console::cp437_glyph(screen.cell(row, c).ch);
    return out;
}

bool shows(const console::Screen& screen, int row, int col, std::string_view text) {
    return row_text(screen, row, col, 80).starts_with(text);
}

}  // namespace sim
