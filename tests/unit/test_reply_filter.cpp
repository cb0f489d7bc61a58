// The terminal's answers out of its input, on a made-up clock: whole, in pieces at any pace,
// cut where a wait ended, late, twice, unasked, overlong, and with keys all around them.
#include "console/reply_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

constexpr int64_t ms = 1'000'000;
// As the terminal uses them: long while an answer is expected, the escape timeout otherwise.
constexpr int64_t expecting_hold = 400 * ms;
constexpr int64_t idle_hold = 35 * ms;

struct Piece {
    int64_t after_ms;  // since the previous piece
    std::string bytes;
};

struct Filtered {
    std::string typed;
    std::string replies;  // one letter and the text each, space-separated
};

std::string describe(const Reply& r) {
    switch (r.kind) {
        case Reply::Kind::status: return "S" + r.text;
        case Reply::Kind::cursor: return "C" + std::to_string(r.row) + ";" + std::to_string(r.col);
        case Reply::Kind::primary: return "P" + r.text;
        case Reply::Kind::secondary: return "D" + r.text;
        case Reply::Kind::version: return "V" + r.text;
        case Reply::Kind::other: return "O";
    }
    return "?";
}

// Feeds the pieces as a terminal's reads would: what waits is released when its time is up
// before the next piece arrives, and after the last one.
Filtered run(const std::vector<Piece>& pieces, bool expecting) {
    ReplyFilter f;
    Filtered out;
    std::vector<Reply> replies;
    const int64_t hold = expecting ? expecting_hold : idle_hold;
    int64_t now = 0;
    auto release_until = [&](int64_t t) {
        while (const auto due = f.deadline_ns(hold)) {
            if (*due > t) break;
            f.release(*due, hold, out.typed);
        }
    };
    for (const Piece& p : pieces) {
        now += p.after_ms * ms;
        release_until(now);
        f.feed(p.bytes, now, expecting, out.typed, replies);
    }
    release_until(now + 10'000 * ms);
    for (const Reply& r : replies) out.replies += (out.replies.empty() ? "" : " ") + describe(r);
    return out;
}

std::vector<Piece> bytewise(const std::string& s, int64_t gap_ms) {
    std::vector<Piece> v;
    for (char c : s) v.push_back({gap_ms, std::string(1, c)});
    return v;
}

struct Case {
    const char* what;
    std::vector<Piece> pieces;
    bool expecting;
    std::string typed;
    std::string replies;
};

const std::string all = "\x1bP>|xterm(379)\x1b\\\x1b[>41;379;0c\x1b[0n\x1b[2;2R\x1b[?64;1;2;21c";
const std::string all_replies = "Vxterm(379) D41;379;0 S0 C2;2 P64;1;2;21";

TEST(ReplyFilter, AnswersAreTakenOutHoweverTheyArrive) {
    const std::string long_osc = "\x1b]11;" + std::string(10'000, 'x') + "\x07";
    std::vector<Piece> long_osc_pieces;
    for (size_t i = 0; i < long_osc.size(); i += 700) long_osc_pieces.push_back({20, long_osc.substr(i, 700)});
    const Case cases[] = {
        {"every answer whole, keys around them", {{0, "a" + all + "b"}}, true, "ab", all_replies},
        {"byte by byte at 5 ms", bytewise(all, 5), true, "", all_replies},
        {"byte by byte at 40 ms", bytewise(all, 40), true, "", all_replies},
        {"byte by byte at 120 ms", bytewise(all, 120), true, "", all_replies},
        {"ESC, and the rest 250 ms later", {{0, "\x1b"}, {250, "[0n"}}, true, "", "S0"},
        {"a cursor report cut where the start's wait ended",
         {{0, "x\x1b[2;"}, {300, "2Ry"}}, true, "xy", "C2;2"},
        {"late, after the start: whole answers are still no keys",
         {{0, "\x1b[?1;2c"}, {3000, "\x1b[2;2R"}}, false, "", "P1;2 C2;2"},
        {"twice", {{0, "\x1b[2;2R\x1b[2;2R"}}, false, "", "C2;2 C2;2"},
        {"unasked cursor report and a real modified F3",
         {{0, "\x1b[7;30R\x1b[1;2R"}}, false, "\x1b[1;2R", "C7;30"},
        {"keys before, between and after, in pieces",
         {{0, "a\x1b[0"}, {10, "nb\x1b["}, {10, "?6"}, {10, "2cc"}}, true, "abc", "S0 P62"},
        {"a DCS split inside its ST", {{0, "\x1bP>|tmux 3.3a\x1b"}, {30, "\\k"}}, false, "k", "Vtmux 3.3a"},
        {"an OSC ended by BEL and one by ST, unasked",
         {{0, "\x1b]11;rgb:0000/0000/0000\x07q\x1b]10;rgb:ffff/ffff/ffff\x1b\\w"}}, false, "qw", ""},
        {"an APC", {{0, "\x1b_Gi=1;OK\x1b\\z"}}, false, "z", ""},
        {"10 KB of OSC in pieces", long_osc_pieces, false, "", ""},
        {"10 KB of parameters", {{0, "\x1b[?" + std::string(10'000, '1') + "cz"}}, true, "z", ""},
        {"a lone Esc with nothing expected goes on at once", {{0, "\x1b"}}, false, "\x1b", ""},
        {"a lone Esc while an answer is expected goes on after the wait", {{0, "\x1b"}}, true, "\x1b", ""},
        {"Esc typed before an answer", {{0, "\x1b"}, {5, "\x1b[0n"}}, true, "\x1b", "S0"},
        {"keys that look like a start", {{0, "\x1b[A\x1b[2~\x1bOQ\x1b[21~"}}, true, "\x1b[A\x1b[2~\x1bOQ\x1b[21~", ""},
        {"Alt+P and Alt+X are keys", {{0, "\x1bP"}, {500, "\x1bX"}}, true, "\x1bP\x1bX", ""},
        {"the start of an answer that never ends is dropped", {{0, "\x1b[?1;2"}}, true, "", ""},
        {"other answers with a marker", {{0, "\x1b[?2026;2$y"}}, false, "", "O"},
        {"status of a malfunction", {{0, "\x1b[3n"}}, false, "", "S3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Filtered r = run(c.pieces, c.expecting);
        EXPECT_EQ(r.typed, c.typed);
        EXPECT_EQ(r.replies, c.replies);
    }
}

// A string whose end never comes stops swallowing keys once the line has been quiet.
TEST(ReplyFilter, AStringWithoutItsEndDoesNotEatTheKeysAfterIt) {
    const Filtered r = run({{0, "\x1b]11;rgb:00"}, {1500, "q"}}, false);
    EXPECT_EQ(r.typed, "q");
}

}  // namespace
}  // namespace console
