/*
 * Simulates the terminal, its link and the clock without real waiting. Time stands still while the
 * program computes and moves on in wait(), which picks the next event: a scripted step, the link
 * running empty, a timed arrival or the caller's deadline. Typed bytes collect in input_ until
 * read_available() takes them; written bytes go to on_output at once or cross link_ at the chosen
 * rate. Runs end by the Stop exception, thrown out of wait() through the program.
 */
#include "support/sim.h"

#include <algorithm>
#include <ctime>
#include <stdexcept>

#include "console/cp437.h"

namespace sim {

std::string f(int n) {
    // The numbered sequences skip 16 and 22, hence a table. n must be 1 to 12; it is not checked.
    static const char* const keys[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                       "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
    return keys[n - 1];
}

int64_t epoch_ms_of(const console::LocalTime& t) {
    tm c{};
    c.tm_year = t.year - 1900;
    c.tm_mon = t.month - 1;
    c.tm_mday = t.day;
    c.tm_hour = t.hour;
    c.tm_min = t.minute;
    c.tm_sec = t.second;
    // timegm() reads the fields as UTC, so no time zone or daylight saving shifts them and
    // local_time_of() gives them back.
    return static_cast<int64_t>(timegm(&c)) * 1000 + t.hundredths * 10;
}

console::LocalTime local_time_of(int64_t epoch_ms) {
    time_t secs = static_cast<time_t>(epoch_ms / 1000);
    tm c{};
    gmtime_r(&secs, &c);
    return console::LocalTime{c.tm_year + 1900, c.tm_mon + 1, c.tm_mday, c.tm_hour,
                              c.tm_min,         c.tm_sec,       static_cast<int>(epoch_ms % 1000 / 10)};
}

Host::Host(console::LocalTime start) : start_epoch_(epoch_ms_of(start)) {}

console::LocalTime Host::local_time() const { return local_time_of(start_epoch_ + now_ / ms); }

void Host::write(std::string_view bytes) {
    // Bytes and bells count when written, even if the link delivers them later.
    output_bytes += bytes.size();
    bells += static_cast<int>(std::count(bytes.begin(), bytes.end(), '\a'));
    if (link_bytes_per_second <= 0) {
        if (on_output) on_output(bytes);
        return;
    }
    // Only an idle link starts its clock here; bytes joining a queue travel behind those already
    // on it.
    if (link_.empty()) link_since_ = now_;
    link_ += bytes;
}

void Host::show(console::Screen& screen, console::TermSize) {
    // However many bells the screen has gathered, one showing counts as one.
    if (screen.take_bells() > 0) ++bells;
}

void Host::deliver() {
    if (link_.empty()) return;
    const int64_t carried = (now_ - link_since_) * link_bytes_per_second / sec;
    const size_t n = std::min(link_.size(), static_cast<size_t>(std::max<int64_t>(carried, 0)));
    if (n == 0) return;
    if (on_output) on_output(std::string_view(link_).substr(0, n));
    link_.erase(0, n);
    // Advances by the time the delivered bytes took, not to now_, so a part-carried byte keeps its
    // progress. At 960 bytes a second, 10 ms carry 9 bytes, which took 9.375 ms; the other 0.625
    // ms count towards the tenth.
    link_since_ += static_cast<int64_t>(n) * sec / link_bytes_per_second;
}

int64_t Host::link_drained_at() const {
    const int64_t bytes = static_cast<int64_t>(link_.size());
    // Rounded up because deliver() rounds down. Seven bytes at 960 a second need 7,291,666.7 ns;
    // at 7,291,666 only six would have arrived.
    return link_since_ + (bytes * sec + link_bytes_per_second - 1) / link_bytes_per_second;
}

bool Host::output_pending() {
    deliver();
    return !link_.empty();
}

size_t Host::read_available(char* buf, size_t cap) {
    size_t n = std::min(cap, input_.size());
    input_.copy(buf, n);
    input_.erase(0, n);
    return n;
}

void Host::type(const std::string& bytes) {
    input_ += bytes;
    // The flag is raised after the bytes are in place, so whoever sees it finds them.
    if (attention_) attention_->store(true);
}

void Host::resize(console::TermSize size) {
    size_ = size;
    if (attention_) attention_->store(true);
}

void Host::arrive(const Arrival& a) {
    if (a.size) resize(*a.size);
    if (!a.bytes.empty()) type(a.bytes);
}

void Host::when_resized(std::function<bool()> condition, console::TermSize size, std::string what) {
    Step s{std::move(condition), {}, {}, std::move(what)};
    s.size = size;
    steps_.push_back(std::move(s));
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
        // A repeating step stays current while its condition holds. The first key wait where it
        // fails moves on to the next step within the same wait.
        if (s.repeat) {
            if (!waiting_for_key_) return false;
            if (!s.condition()) {
                ++next_step_;
                continue;
            }
            type(s.bytes);
            return true;
        }
        // A step with its own condition can fire at any wait; one without needs a wait for a key.
        bool ready = s.condition ? s.condition() : waiting_for_key_;
        if (!ready) return false;
        ++next_step_;
        // A check types nothing, so the step after it may still run in this wait.
        if (s.body) {
            s.body();
            continue;
        }
        arrive(Arrival{s.bytes, s.size});
        return true;
    }
    return false;
}

// The order of the cases matters. Input not yet read ends the wait before on_wait or any step, so
// a step never types ahead of unread keys. Stop comes before the deadline case, or a key wait with
// a deadline would tick on to the time limit once the script is done.
void Host::wait(std::optional<int64_t> deadline_ns, bool want_input) {
    if (!input_.empty() && want_input) return;
    if (on_wait) on_wait();
    if (take_step()) return;
    if (!link_.empty()) {
        // The wait ends when the link has carried everything, unless something comes first.
        const int64_t drained = link_drained_at();
        auto next = timed_.begin();
        // On a tie the link goes first, so the output has arrived before the keys do.
        const bool typed_first = next != timed_.end() && next->first < drained;
        if (!typed_first && (!deadline_ns || drained <= *deadline_ns)) {
            now_ = std::max(now_, drained);
            deliver();
            return;
        }
    }
    // Nothing left to type or to wait for: the run is over where the program waits for a key.
    if (waiting_for_key_ && timed_.empty() && next_step_ >= steps_.size()) throw Stop{};
    auto next = timed_.begin();
    if (next != timed_.end() && (!deadline_ns || next->first <= *deadline_ns)) {
        // An arrival may have been set for a time already past; the clock must not go back.
        now_ = std::max(now_, next->first);
        // Copied out first, as erasing the entry destroys it.
        Arrival a = next->second;
        timed_.erase(next);
        arrive(a);
        return;
    }
    if (deadline_ns) {
        now_ = std::max(now_, *deadline_ns);
        // A program that keeps waiting for time while a step's condition never holds ends here.
        if (now_ > limit_ns) throw std::runtime_error("simulation ran past its time limit");
        return;
    }
    // No deadline, no timed arrival and a step that is not ready: nothing could ever wake the
    // program.
    if (next_step_ < steps_.size())
        throw std::runtime_error("program waits for a key, but the next step's condition does not hold: " +
                                 steps_[next_step_].what);
    throw Stop{};
}

std::string row_text(const console::Screen& screen, int row, int from, int to) {
    std::string out;
    // One cell may give several bytes, so offsets in the result are not columns.
    for (int c = from; c <= to; ++c) out += console::cp437_glyph(screen.cell(row, c).ch);
    return out;
}

bool shows(const console::Screen& screen, int row, int col, std::string_view text) {
    // Compares up to column 80 only; a text that would run past it does not match.
    return row_text(screen, row, col, 80).starts_with(text);
}

}  // namespace sim
