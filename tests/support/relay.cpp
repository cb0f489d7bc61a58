/*
 * Plays the terminal at the far end of a slow link, in real time. until() is the pump: it reads
 * program output as fast as the rate allows, feeds it to libvterm at once or after the latency,
 * and sends back the answers and keys that have fallen due. Both queues are ordered by time, and
 * nothing queued moves unless until() is running. Tests then read the screen through row(), text()
 * and blinks().
 */
#include "support/relay.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace far_end {

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

Relay::Relay(int master, int rows, int cols) : master_(master), rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
    // The relay waits on its own clock, never in a read or a write.
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    vterm_set_utf8(vt_, 1);
    // What the terminal answers (status reports) goes back over the link.
    vterm_output_set_callback(
        vt_,
        [](const char* s, size_t len, void* user) {
            // Called from within vterm_input_write(), thus inside feed(). The callback keeps this
            // pointer, so the relay must not be copied or moved.
            auto* self = static_cast<Relay*>(user);
            if (self->answers) self->answer_back({s, len});
        },
        this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
}

Relay::~Relay() { vterm_free(vt_); }

void Relay::send(std::string_view bytes) {
    // A write may take only part of the bytes, so the rest is tried again. A full buffer is waited
    // on for up to 10 ms a turn; an error other than EAGAIN or EINTR ends the link and drops what
    // is left.
    while (!bytes.empty() && !ended_) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 10);
        } else if (n < 0 && errno != EINTR) {
            ended_ = true;
        }
    }
}

void Relay::answer_back(std::string_view bytes) {
    const std::string a = answer ? answer(bytes) : std::string(bytes);
    if (a.empty()) return;
    const int64_t now = now_ns();
    // The short cut needs an empty queue, or this answer would overtake an earlier one.
    if (delay_ms == 0 && gap_ms == 0 && latency_ms == 0 && due_.empty()) {
        send(a);
        return;
    }
    // Never earlier than the last entry, since deliver() looks only at the front. With delay 20
    // and latency 50 the answer is due in 70 ms, or in 90 if the last entry is due then.
    int64_t at = std::max(now + int64_t{delay_ms + latency_ms} * 1'000'000, due_.empty() ? 0 : due_.back().first);
    if (gap_ms == 0) {
        due_.emplace_back(at, a);
        return;
    }
    // With a gap of 5 ms, three bytes first due at 70 ms leave at 70, 75 and 80.
    for (char c : a) {
        due_.emplace_back(at, std::string(1, c));
        at += int64_t{gap_ms} * 1'000'000;
    }
}

void Relay::type(std::string_view keys) {
    if (due_.empty() && latency_ms == 0) {
        send(keys);
        return;
    }
    // Keys take the latency but not delay_ms, and queue behind the last byte of an answer.
    const int64_t at = std::max(now_ns() + int64_t{latency_ms} * 1'000'000, due_.empty() ? 0 : due_.back().first);
    due_.emplace_back(at, std::string(keys));
}

void Relay::deliver() {
    const int64_t now = now_ns();
    while (!arriving_.empty() && arriving_.front().first <= now) {
        feed(arriving_.front().second.data(), arriving_.front().second.size());
        arriving_.pop_front();
    }
    while (!due_.empty() && due_.front().first <= now) {
        send(due_.front().second);
        due_.pop_front();
    }
}

int64_t Relay::until(const std::function<bool()>& done, int timeout_ms) {
    const int64_t end = now_ns() + int64_t{timeout_ms} * 1'000'000;
    int64_t budget_since = now_ns();
    double budget = 0;
    for (;;) {
        // Tested before anything moves, so a condition that already holds costs no time, and one
        // met on the last turn beats the timeout.
        if (done()) return now_ns();
        deliver();
        const int64_t now = now_ns();
        if (now > end) return -1;
        // The budget is the bytes the link may carry by now; fractions are kept for the next turn.
        // At 960 bytes a second, 2 ms earn 1.92: one byte is read and 0.92 stays. The cap, 64
        // bytes or a hundredth of a second's worth, keeps an idle spell from being paid out as one
        // burst.
        budget = std::min(std::max(64.0, rate / 100), budget + double(now - budget_since) * rate / 1e9);
        budget_since = now;
        const size_t take = static_cast<size_t>(budget);
        if (take > 0 && !ended_) {
            char buf[65536];
            const ssize_t n = ::read(master_, buf, std::min(take, sizeof buf));
            if (n > 0) {
                budget -= double(n);
                // Feeding directly while older output is still crossing would put bytes out of
                // order.
                if (latency_ms == 0 && arriving_.empty())
                    feed(buf, static_cast<size_t>(n));
                else
                    arriving_.emplace_back(now + int64_t{latency_ms} * 1'000'000, std::string(buf, static_cast<size_t>(n)));
                continue;  // more may be there at once
            }
            // EIO: every slave descriptor closed; what is on its way still arrives.
            if (n < 0 && errno == EIO) ended_ = true;
        }
        ::usleep(rate >= 1e6 ? 100 : 2000);
    }
}

std::string Relay::row(int r) const {
    std::string out;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r - 1, c}, &cell);
        // A cell never written holds 0 and reads as a space, so columns keep their place.
        const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else if (ch < 0x800) {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        } else {
            // Three bytes reach up to U+FFFF: U+2551 becomes E2 95 91.
            out += static_cast<char>(0xE0 | (ch >> 12));
            out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

std::string Relay::text() const {
    std::string out;
    // Rows are joined without a line break.
    for (int r = 2; r <= rows_; ++r) out += row(r);
    return out;
}

bool Relay::blinks(int row, int col) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return cell.attrs.blink;
}

void Relay::feed(const char* p, size_t n) {
    held_.append(p, n);
    size_t whole = held_.size();
    // A UTF-8 character has at most four bytes, so a cut one leaves at most three at the end. If
    // the data ends in E2 95, the second byte back announces length 3, more than the 2 present, so
    // both are held until the next call.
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

}  // namespace far_end
