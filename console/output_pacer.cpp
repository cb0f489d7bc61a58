#include "console/output_pacer.h"

#include <algorithm>
#include <cstdint>

namespace console {

namespace {

// Frames from this size on tell the link's rate by their answer's delay.
constexpr size_t min_rated_bytes = 256;
// Given-up requests kept at most, and for at most this long: past it their answers are lost.
constexpr size_t max_given_up = 8;
constexpr int64_t lost_after_ns = 30'000'000'000;

}  // namespace

std::string_view OutputPacer::question(Ask ask) {
    switch (ask) {
        case Ask::status: return "\x1b[5n";
        case Ask::attributes: return "\x1b[c";
        case Ask::none: break;
    }
    return {};
}

void OutputPacer::learn(Ask kind) {
    if (kind == Ask::status) status_ = true;
    if (kind == Ask::attributes) attributes_ = true;
}

OutputPacer::Ask OutputPacer::frame_ended() {
    if ((!status_ && !attributes_) || request_) return Ask::none;
    const size_t unconfirmed = queued_ - confirmed_;
    if (unconfirmed == 0 || (!slow_ && unconfirmed < asked_from)) return Ask::none;
    const Ask kind = status_ && (!attributes_ || last_ != Ask::status) ? Ask::status : Ask::attributes;
    last_ = kind;
    queued_ += question(kind).size();
    request_ = Request{kind, queued_, queued_ - confirmed_};
    return kind;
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

void OutputPacer::measure(const Request& r, int64_t now_ns) {
    const int64_t took = now_ns - r.asked_ns;
    if (took <= slow_answer_ns && r.covers < min_rated_bytes) {
        // A quick answer to few bytes tells a short round trip, not a quick link: a rate
        // known to be slow stays until a frame large enough to tell it crosses quickly.
        round_trip_ns_ = std::min(took, round_trip_ns_.value_or(took));
        slow_ = ns_per_byte_ * static_cast<int64_t>(min_rated_bytes) > slow_answer_ns;
        if (!slow_) ns_per_byte_ = 0;
        confirmed_ = std::max(confirmed_, std::min(r.end, written_));
        return;
    }
    slow_ = took > slow_answer_ns;
    if (!slow_) {
        ns_per_byte_ = 0;
    } else if (r.covers < min_rated_bytes || !round_trip_ns_) {
        // The first one bounds the round trip from above; answers to few bytes, from
        // then on, tell it.
        round_trip_ns_ = std::min(took, round_trip_ns_.value_or(took));
        if (r.covers >= min_rated_bytes) ns_per_byte_ = took / static_cast<int64_t>(r.covers);
    } else {
        const int64_t carrying = std::max(took - round_trip_ns_.value_or(0), took / 2);
        ns_per_byte_ = carrying / static_cast<int64_t>(r.covers);
    }
    confirmed_ = std::max(confirmed_, std::min(r.end, written_));
}

void OutputPacer::answered(Ask kind, int64_t now_ns) {
    // Answers come in order: the oldest request of the kind is the one answered, and any
    // older one of the other kind was lost.
    while (!given_up_.empty()) {
        const Request r = given_up_.front();
        given_up_.pop_front();
        if (r.kind == kind) {
            measure(r, now_ns);
            return;
        }
    }
    if (!request_ || request_->asked_ns == 0 || request_->kind != kind) return;
    measure(*request_, now_ns);
    request_.reset();
}

void OutputPacer::all_answered() {
    request_.reset();
    given_up_.clear();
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
    while (!given_up_.empty() && now_ns - given_up_.front().asked_ns > lost_after_ns) given_up_.pop_front();
    const std::optional<int64_t> due = deadline_ns();
    if (!due || now_ns < *due) return;
    if (given_up_.size() == max_given_up) given_up_.pop_front();
    given_up_.push_back(*request_);
    request_.reset();
}

bool OutputPacer::behind(int64_t now_ns) const {
    if (!slow_ || !request_) return false;
    if (const std::optional<int64_t> due = deadline_ns(); due && now_ns >= *due) return false;
    return queued_ - confirmed_ > window_bytes();
}

size_t OutputPacer::window_bytes() const {
    if (ns_per_byte_ <= 0) return SIZE_MAX;
    return std::max(min_window_bytes, static_cast<size_t>(window_ns / ns_per_byte_));
}

int64_t OutputPacer::escape_timeout_ns() const {
    if (!slow_ || !round_trip_ns_) return local_escape_ns;
    return std::clamp(*round_trip_ns_ / 2, local_escape_ns, max_escape_ns);
}

}  // namespace console
