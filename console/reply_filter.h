// Takes the terminal's answers out of its input, whole or cut across reads, early or late,
// and what a terminal sends on its own (DCS, OSC, APC and PM strings) with them; the rest
// is what the user typed, in order.
//
// No key looks like these, so they are taken whenever they come, asked for or not:
// - a status report, ESC [ 0 n or ESC [ 3 n;
// - a cursor report, ESC [ row ; column R, for any row but 1 (ESC [ 1 ; m R is a modified F3);
// - anything with a private marker, ESC [ ? ... c (device attributes) and ESC [ > ... c
//   (secondary device attributes) among them;
// - a string, ESC P (with a parameter or '>' after it), ESC ] digit, ESC _ and ESC ^, up to
//   its ST or BEL; the one answering the version question (ESC P > | text) is kept.
// The first bytes of an answer that end a read wait for the rest. While an answer is
// expected they wait whatever they could begin (a lone ESC too); otherwise only what no
// key begins with waits, so that Esc stays as quick as the key decoder makes it. Bytes that
// waited too long go on as typed when a key could begin so, and are dropped otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

struct Reply {
    enum class Kind { status, cursor, primary, secondary, version, other };
    Kind kind = Kind::other;
    std::string text;  // parameters (primary, secondary), the version's text
    int row = 0, col = 0;  // cursor
};

class ReplyFilter {
public:
    // The longest answer kept whole; longer ones are dropped as they come.
    static constexpr size_t max_answer = 256;

    // Bytes read at now_ns; what was typed is appended to typed, answers to replies.
    void feed(std::string_view bytes, int64_t now_ns, bool expecting, std::string& typed,
              std::vector<Reply>& replies);
    // When bytes have waited hold_ns since the latest one arrived: typed or dropped.
    void release(int64_t now_ns, int64_t hold_ns, std::string& typed);
    // When release next has something to do, if anything waits.
    std::optional<int64_t> deadline_ns(int64_t hold_ns) const;
    bool holding() const { return !held_.empty() || string_ != String::none; }

private:
    enum class String { none, dcs, osc, other, csi };
    std::string held_;
    String string_ = String::none;
    bool string_esc_ = false;  // the string's last byte was ESC (the start of its ST)
    std::string captured_;     // the start of a DCS string
    int64_t latest_ns_ = 0;
};

}  // namespace console
