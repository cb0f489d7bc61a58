// When the next frame may go to the terminal, what to ask it so as to know, and how long
// a key's escape sequence may take to arrive. A plain class: told of the bytes queued and
// written and of the answers seen, with the time of each, it keeps no clock of its own.
//
// Bytes handed to the kernel are not yet shown: over a slow link they take long to drain.
// A request after a frame (one the terminal answers in order) says when everything before
// it was shown. Frames wait only while the link is known to be slow and more than a
// window's worth of bytes is unconfirmed; a terminal that never answered, or a request
// unanswered for its bound, holds nothing, and the next frame asks again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace console {

class OutputPacer {
public:
    enum class Ask { none, status, attributes };

    // Unconfirmed bytes that call for a request; on a slow link every frame asks.
    static constexpr size_t asked_from = 512;
    // On a slow link, frames wait while more is unconfirmed than the link carries in this
    // long (at least min_window_bytes): a step of a window's opening that would still be on
    // its way when the next is due only holds up the finished screen.
    static constexpr int64_t window_ns = 100'000'000;
    static constexpr size_t min_window_bytes = 64;
    // An answer later than this makes the link slow.
    static constexpr int64_t slow_answer_ns = 20'000'000;
    // A request is given up after twice the time its answer should take, within these.
    static constexpr int64_t min_wait_ns = 1'000'000'000;
    static constexpr int64_t max_wait_ns = 10'000'000'000;
    // The escape timeout of a local terminal, and the most a measured link makes of it.
    static constexpr int64_t local_escape_ns = 35'000'000;
    static constexpr int64_t max_escape_ns = 500'000'000;

    static std::string_view question(Ask ask);

    // The terminal answers requests of this kind (found at start, or later). One that
    // answers none is never asked. One that answers both is asked them in turn, so that
    // an answer tells which request it is for even after one was lost.
    void learn(Ask kind);
    bool answers(Ask kind) const { return kind == Ask::status ? status_ : kind == Ask::attributes && attributes_; }

    void queued(size_t bytes) { queued_ += bytes; }
    // A frame ended; what to append to the queue after it (its bytes are counted).
    Ask frame_ended();
    void written(size_t bytes, int64_t now_ns);
    // What was queued and not written was dropped (a repaint after a resize or a resume).
    void dropped();
    // An answer of that kind arrived.
    void answered(Ask kind, int64_t now_ns);
    // Every answer on its way was taken (the terminal was handed back meanwhile).
    void all_answered();
    // Gives up a request whose bound passed.
    void tick(int64_t now_ns);

    // A new frame must wait.
    bool behind(int64_t now_ns) const;
    // When tick may give up the request, while one is out.
    std::optional<int64_t> deadline_ns() const;
    // About how long the link takes for that many bytes; 0 while it keeps up.
    int64_t link_ns(size_t bytes) const { return slow_ ? ns_per_byte_ * static_cast<int64_t>(bytes) : 0; }
    int64_t escape_timeout_ns() const;
    // Answers asked for and possibly still on their way (a given-up one may yet come).
    int answers_due() const {
        return (request_ && request_->asked_ns != 0 ? 1 : 0) + static_cast<int>(given_up_.size());
    }
    // How long an answer to a question asked now may take, in bounds.
    int64_t answer_bound_ns() const;
    bool slow() const { return slow_; }

    size_t window_bytes() const;

private:
    struct Request {
        Ask kind;
        size_t end;              // queue position after its bytes
        size_t covers;           // unconfirmed bytes up to there
        int64_t asked_ns = 0;    // when it was written (0: still queued)
    };
    int64_t expected_ns(size_t bytes) const;
    void measure(const Request& r, int64_t now_ns);

    bool status_ = false, attributes_ = false;
    Ask last_ = Ask::none;  // the kind asked last
    size_t queued_ = 0, written_ = 0, confirmed_ = 0;  // positions in everything sent
    std::optional<Request> request_;
    // Given up, oldest first: a late answer is theirs, as the terminal answers in order.
    std::deque<Request> given_up_;
    bool slow_ = false;
    int64_t ns_per_byte_ = 0;
    std::optional<int64_t> round_trip_ns_;  // the quickest answer to few bytes
};

}  // namespace console
