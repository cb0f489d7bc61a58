/*
 * Carries a child's output into a libvterm terminal at a limited rate and sends that terminal's
 * answers back. until drives it: each round releases the answers that are due, reads what the byte
 * budget allows and passes it to feed. While feed writes to libvterm, the callback may enter
 * answer_back, which sends at once or queues in due_. Queued bytes leave only while until runs,
 * and the bytes it reads go to the screen, not to the child's output().
 */
#include "relay.h"

#include <unistd.h>

#include <algorithm>

#include "console/cp437.h"

namespace bench {

// The cells follow one another without line breaks, the same form Relay::text gives, so shows can
// compare the two.
std::string text_of(const console::Screen::Grid& g) {
    std::string out;
    for (int i = console::Screen::cols; i < console::Screen::rows * console::Screen::cols; ++i)
        out += console::cp437_glyph(g[i].ch);
    return out;
}

Relay::Relay(PtyChild& child) : child_(child), vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, 1);
    // What the terminal answers (status reports) goes back over the link.
    vterm_output_set_callback(
        vt_,
        [](const char* s, size_t len, void* user) {
            // The callback is a plain C function, so the object comes in through the user pointer.
            auto* self = static_cast<Relay*>(user);
            if (self->answers) self->answer_back({s, len});
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

Relay::~Relay() { vterm_free(vt_); }

void Relay::answer_back(std::string_view bytes) {
    const std::string a = answer ? answer(bytes) : std::string(bytes);
    if (a.empty()) return;
    // With something still queued, even an undelayed answer has to line up behind it.
    if (delay_ms == 0 && gap_ms == 0 && due_.empty()) {
        child_.send(a);
        return;
    }
    // No entry is due before the one ahead of it; release_answers relies on this when it stops at
    // the first that is not due.
    int64_t at = std::max(now_ns() + int64_t{delay_ms} * 1'000'000, due_.empty() ? 0 : due_.back().first);
    if (gap_ms == 0) {
        due_.emplace_back(at, a);
        return;
    }
    // With delay_ms 50 and gap_ms 10, a three-byte answer falls due after 50, 60 and 70 ms.
    for (char c : a) {
        due_.emplace_back(at, std::string(1, c));
        at += int64_t{gap_ms} * 1'000'000;
    }
}

void Relay::type(std::string_view keys) {
    if (due_.empty())
        child_.send(keys);
    else
        due_.emplace_back(due_.back().first, std::string(keys));
}

void Relay::release_answers() {
    const int64_t now = now_ns();
    while (!due_.empty() && due_.front().first <= now) {
        child_.send(due_.front().second);
        due_.pop_front();
    }
}

int64_t Relay::until(const std::function<bool()>& done, int timeout_ms) {
    const int64_t end = now_ns() + int64_t{timeout_ms} * 1'000'000;
    int64_t budget_since = now_ns();
    double budget = 0;
    for (;;) {
        if (done()) return now_ns();
        release_answers();
        const int64_t now = now_ns();
        if (now > end) return -1;
        // The cap stops a pause from turning into a burst: at 960 bytes a second it is 64 bytes,
        // at 1,000,000 it is 10,000. Fractions stay in the budget, so slow rates still add up to
        // whole bytes.
        budget = std::min(std::max(64.0, rate / 100), budget + double(now - budget_since) * rate / 1e9);
        budget_since = now;
        const size_t take = static_cast<size_t>(budget);
        if (take > 0) {
            char buf[65536];
            const ssize_t n = ::read(child_.master(), buf, std::min(take, sizeof buf));
            if (n > 0) {
                feed(buf, static_cast<size_t>(n));
                budget -= double(n);
                continue;  // more may be there at once
            }
        }
        ::usleep(rate >= 1e6 ? 100 : 2000);
    }
}

std::string Relay::text() const {
    std::string out;
    for (int r = 1; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            // A cell nothing was written to has 0 here and counts as a blank.
            const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
            if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else if (ch < 0x800) {
                out += static_cast<char>(0xC0 | (ch >> 6));
                out += static_cast<char>(0x80 | (ch & 0x3F));
            } else {
                // U+2500 becomes E2 94 80.
                out += static_cast<char>(0xE0 | (ch >> 12));
                out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
    return out;
}

// row and col count from 1, libvterm's positions from 0.
bool Relay::blinks(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell.attrs.blink;
}

void Relay::feed(const char* p, size_t n) {
    held_.append(p, n);
    size_t whole = held_.size();
    // Looks back for the last character's lead byte. If held_ ends in E2 94, the lead is 2 back
    // but announces 3 bytes, so both stay for the next call.
    for (size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
        const auto b = static_cast<unsigned char>(held_[held_.size() - back]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (len > back) whole = held_.size() - back;
        break;
    }
    vterm_input_write(vt_, held_.data(), whole);
    held_.erase(0, whole);
}

}  // namespace bench
