#include "console/output_pacer.h"

#include <algorithm>

namespace console {

namespace {

// Frames from this size on tell the link's rate by their answer's delay.
constexpr size_t min_rated_bytes = 256;
// Given-up requests counted at most: an answer that never came is replaced by the next.
constexpr int max_given_up = 8;

}  // namespace

std::string_view OutputPacer::question(Ask ask) {
    switch (ask) {
        case Ask::status: return "\x1b[5n";
        case Ask::attributes: return "\x1b[c";
        case Ask::none: break;
    }
    return {};
}

OutputPacer::Ask OutputPacer::frame_ended() {
    if (ask_ == Ask::none || request_) return Ask::none;
    const size_t unconfirmed = queued_ - confirmed_;
    if (unconfirmed == 0 || (!slow_ && unconfirmed < asked_from)) return Ask::none;
    queued_ += question(ask_).size();
    request_ = Request{queued_, queued_ - confirmed_};
    return ask_;
}

void OutputPacer::written(size_t bytes, int64_t now_ns) {
    written_ += bytes;
    if (request_ && request_->asked_ns == 0 && written_ >= request_->end) request_->asked_ns = now_ns;
}

void OutputPacer::dropped() {
    queued_ = written_;
    confirmed_ = std::min(confirmed_, written_);
    if (request_ && request_->end > written_) request_.reset();  // never reached the terminal
}

void OutputPacer::answered(int64_t now_ns) {
    // Answers come in order: one given up on comes before the one out now. Either way what
    // arrived shows the terminal is reading.
    if (given_up_ > 0) --given_up_;
    if (!request_ || request_->asked_ns == 0) return;
    const int64_t took = now_ns - request_->asked_ns;
    slow_ = took > slow_answer_ns;
    if (!slow_) {
        ns_per_byte_ = 0;
    } else if (request_->covers < min_rated_bytes) {
        round_trip_ns_ = std::min(took, round_trip_ns_.value_or(took));
    } else {
        const int64_t carrying = std::max(took - round_trip_ns_.value_or(0), took / 2);
        ns_per_byte_ = carrying / static_cast<int64_t>(request_->covers);
    }
    confirmed_ = request_->end;
    request_.reset();
}

void OutputPacer::all_answered() {
    request_.reset();
    given_up_ = 0;
    confirmed_ = written_;
}

int64_t OutputPacer::expected_ns(size_t bytes) const {
    return round_trip_ns_.value_or(0) + ns_per_byte_ * static_cast<int64_t>(bytes);
}

int64_t OutputPacer::answer_bound_ns() const {
    return std::clamp(2 * expected_ns(queued_ - confirmed_), min_wait_ns, max_wait_ns);
}

std::optional<int64_t> OutputPacer::deadline_ns() const {
    if (!request_ || request_->asked_ns == 0) return std::nullopt;
    return request_->asked_ns + std::clamp(2 * expected_ns(request_->covers), min_wait_ns, max_wait_ns);
}

void OutputPacer::tick(int64_t now_ns) {
    const std::optional<int64_t> due = deadline_ns();
    if (!due || now_ns < *due) return;
    request_.reset();
    given_up_ = std::min(given_up_ + 1, max_given_up);
}

bool OutputPacer::behind(int64_t now_ns) const {
    if (!slow_ || !request_) return false;
    if (const std::optional<int64_t> due = deadline_ns(); due && now_ns >= *due) return false;
    return queued_ - confirmed_ > window_bytes;
}

int64_t OutputPacer::escape_timeout_ns() const {
    if (!slow_ || !round_trip_ns_) return local_escape_ns;
    return std::clamp(*round_trip_ns_ / 2, local_escape_ns, max_escape_ns);
}

}  // namespace console
