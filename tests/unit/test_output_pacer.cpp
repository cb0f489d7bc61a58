// The output pacer against a made-up link on a made-up clock: the link carries bytes at its
// rate, with its latency each way, and answers requests in order (or not at all).
#include "console/output_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace console {
namespace {

constexpr int64_t ms = 1'000'000;
using Ask = OutputPacer::Ask;

class Link {
public:
    int64_t bytes_per_s = 0;  // 0: as fast as the pacer can tell
    int64_t latency_ns = 0;
    bool answers = true;

    // Bytes the kernel took at now; a request among them is answered once they are across.
    void carry(size_t bytes, Ask request, int64_t now) {
        const int64_t start = std::max(now, busy_until_);
        busy_until_ = start + (bytes_per_s ? static_cast<int64_t>(bytes) * 1'000'000'000 / bytes_per_s : 0);
        if (request != Ask::none && answers && (request == Ask::status || !status_only))
            answers_at_.push_back({busy_until_ + 2 * latency_ns, request});
    }
    bool status_only = false;
    void drop_unsent() { busy_until_ = 0; }
    // The answers due by now, oldest first.
    struct Answer {
        int64_t at;
        Ask kind;
    };
    std::vector<Answer> take_answers(int64_t now) {
        std::vector<Answer> due;
        while (!answers_at_.empty() && answers_at_.front().at <= now) {
            due.push_back(answers_at_.front());
            answers_at_.pop_front();
        }
        return due;
    }

private:
    int64_t busy_until_ = 0;
    std::deque<Answer> answers_at_;
};

// One step of a case: what happens, then what is checked.
struct Step {
    enum Op { frame, wait, link_rate, link_latency, link_answers, repaint_mid_frame, all_taken } op;
    int64_t value = 0;  // bytes, ms, bytes a second, ms, 0/1
    // Checked after the step: -1 not checked.
    int behind = -1;
    int asked = -1;     // the frame was followed by a request
    int due = -1;       // answers due
    int slow = -1;
};

// What the terminal answered at start.
enum class Answers { both, status, attributes, none };

struct Case {
    const char* what;
    Answers answers;
    std::vector<Step> steps;
};

void play(const Case& c) {
    OutputPacer p;
    if (c.answers == Answers::both || c.answers == Answers::status) p.learn(Ask::status);
    if (c.answers == Answers::both || c.answers == Answers::attributes) p.learn(Ask::attributes);
    Link link;
    int64_t now = 1000 * ms;  // a monotonic clock is never at 0
    bool asked = false;
    auto advance = [&](int64_t to) {
        // Answers and given-up requests in time order, a millisecond at a time.
        for (int64_t t = now; t <= to; t += ms) {
            for (const Link::Answer& a : link.take_answers(t)) p.answered(a.kind, a.at);
            p.tick(t);
        }
        now = to;
    };
    int i = 0;
    for (const Step& s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(i++));
        switch (s.op) {
            case Step::frame: {
                const auto bytes = static_cast<size_t>(s.value);
                p.queued(bytes);
                const Ask a = p.frame_ended();
                asked = a != Ask::none;
                const size_t q = OutputPacer::question(a).size();
                p.written(bytes + q, now);
                link.carry(bytes, Ask::none, now);
                if (asked) link.carry(q, a, now);
                break;
            }
            case Step::wait: advance(now + s.value * ms); break;
            case Step::link_rate: link.bytes_per_s = s.value; break;
            case Step::link_latency: link.latency_ns = s.value * ms; break;
            case Step::link_answers: link.answers = s.value != 0; break;
            case Step::repaint_mid_frame: {
                // A frame and its request queued, the kernel took half of the frame, and a
                // resize dropped the rest.
                const auto bytes = static_cast<size_t>(s.value);
                p.queued(bytes);
                const Ask a = p.frame_ended();
                asked = a != Ask::none;
                p.written(bytes / 2, now);
                link.carry(bytes / 2, Ask::none, now);
                p.dropped();
                break;
            }
            case Step::all_taken: p.all_answered(); break;
        }
        if (s.behind >= 0) { EXPECT_EQ(p.behind(now), s.behind == 1); }
        if (s.asked >= 0) { EXPECT_EQ(asked, s.asked == 1); }
        if (s.due >= 0) { EXPECT_EQ(p.answers_due(), s.due); }
        if (s.slow >= 0) { EXPECT_EQ(p.slow(), s.slow == 1); }
    }
}

Step frame(int64_t bytes, int behind = -1, int asked = -1) { return {Step::frame, bytes, behind, asked}; }
Step wait(int64_t for_ms, int behind = -1, int due = -1) { return {Step::wait, for_ms, behind, -1, due}; }
Step rate(int64_t bytes_per_s) { return {Step::link_rate, bytes_per_s}; }
Step latency(int64_t l_ms) { return {Step::link_latency, l_ms}; }
Step answering(bool yes) { return {Step::link_answers, yes}; }
Step slow_now(int yes) { return {Step::wait, 0, -1, -1, -1, yes}; }

TEST(OutputPacer, Table) {
    const Case cases[] = {
        {"fast: a large frame asks, nothing waits",
         Answers::both,
         {frame(2000, 0, 1), frame(2000, 0, 0), wait(5, 0, 0), frame(100, 0, 1), wait(5, 0, 0), slow_now(0), frame(100, 0, 0),
          frame(500, 0, 1)}},
        {"small frames add up to a request",
         Answers::both,
         {frame(300, 0, 0), frame(300, 0, 1)}},
        {"slow: behind until the answer, then every frame asks",
         Answers::both,
         {rate(960), latency(300), frame(2000, 0, 1), wait(3000, 0, 0), slow_now(1), frame(600, 1, 1),
          wait(100, 1), wait(1200, 0, 0), frame(40, 0, 1), wait(1000, 0, 0), frame(300, 1, 1)}},
        {"slow then fast",
         Answers::both,
         {rate(960), latency(300), frame(2000), wait(3000), slow_now(1), rate(0), latency(0), frame(600, 1, 1),
          wait(5, 0, 0), slow_now(0), frame(2000, 0, 1)}},
        {"slow by its rate: a few bytes answered at once on the idle link leave it slow",
         Answers::both,
         {rate(960), frame(2000), wait(3000), slow_now(1), frame(10, 0, 1), wait(50, 0, 0), slow_now(1),
          frame(600, 1, 1), wait(1000, 0, 0), rate(0), frame(600, 1, 1), wait(5, 0, 0), slow_now(0)}},
        {"fast then slow: found out by the next answer",
         Answers::both,
         {frame(2000, 0, 1), wait(5), rate(960), latency(300), frame(2000, 0, 1), wait(5, 0, 1), wait(3000, 0, 0),
          slow_now(1), frame(2000, 1, 1)}},
        {"never answers: nothing waits, the request is given up and asked again",
         Answers::both,
         {answering(false), frame(2000, 0, 1), wait(900, 0, 1), wait(200, 0, 1), frame(2000, 0, 1)}},
        {"a silent terminal is never asked",
         Answers::none,
         {frame(5000, 0, 0), frame(5000, 0, 0), wait(10, 0, 0)}},
        {"only the device attributes: they pace it",
         Answers::attributes,
         {rate(960), frame(2000, 0, 1), wait(2500, 0, 0), slow_now(1), frame(600, 1, 1)}},
        {"stops answering and starts again on a slow link",
         Answers::both,
         {rate(960), latency(300), frame(2000), wait(3000), slow_now(1), answering(false), frame(2000, 1, 1),
          // given up after twice the time it should take, not for good
          wait(10500, 0, 1), answering(true), frame(2000, 1, 1), wait(100, 1), wait(5000, 0, 0), frame(600, 1, 1)}},
        {"answers late on a fast link: nothing waits for it",
         Answers::both,
         {latency(600), frame(2000, 0, 1), wait(500, 0, 1), frame(2000, 0, 0), wait(800, 0, 0), slow_now(1)}},
        {"a resize while a frame and its request are queued: the request never left",
         Answers::both,
         {rate(960), latency(300), frame(2000), wait(3000), slow_now(1), {Step::repaint_mid_frame, 2000, 0, 1, 0},
          frame(600, 1, 1)}},
        {"an ending with a request out: its answer is due, then taken by the way out",
         Answers::both,
         {rate(960), frame(2000, 0, 1), wait(10, -1, 1), {Step::all_taken, 0, 0, -1, 0}}},
        {"after a long stall the given-up answer is still due",
         Answers::both,
         {answering(false), frame(2000, 0, 1), wait(1500, 0, 1), answering(true), frame(2000, 0, 1), wait(10, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play(c);
    }
}

TEST(OutputPacer, EscapeTimeoutFollowsAMeasuredLink) {
    OutputPacer p;
    p.learn(Ask::status);
    EXPECT_EQ(p.escape_timeout_ns(), OutputPacer::local_escape_ns);
    // A slow answer to a small frame gives the round trip.
    p.queued(600);
    ASSERT_EQ(p.frame_ended(), Ask::status);
    p.written(604, 1000 * ms);
    p.answered(Ask::status, 1700 * ms);
    p.queued(100);
    ASSERT_EQ(p.frame_ended(), Ask::status);
    p.written(104, 2000 * ms);
    p.answered(Ask::status, 2600 * ms);
    EXPECT_EQ(p.escape_timeout_ns(), 300 * ms);
    EXPECT_GT(p.link_ns(1000), 0);
}

}  // namespace
}  // namespace console
