/*
 * Splits the terminal's input into typed text and answers, keeping its place between reads. feed
 * puts what the last read left unfinished in front of the new bytes, copies everything up to the
 * next ESC to typed, and has look classify what starts there. Once a string has begun, string_
 * makes feed consume its body up to its end, over as many calls as that takes. release gives up on
 * input that stays unfinished and deadline_ns tells when that is due; both count from the latest
 * feed that brought bytes.
 */
#include "console/reply_filter.h"

#include <algorithm>

namespace console {

namespace {

constexpr char esc = '\x1b';
// A string that goes quiet this long has lost its end: what comes next is typed again.
constexpr int64_t string_quiet_ns = 1'000'000'000;

// Decides what feed does at an ESC: complete yields a reply, string_start begins swallowing,
// prefix means the bytes ran out before it could be decided, and not_answer leaves the ESC to the
// user.
enum class Verdict { complete, string_start, prefix, not_answer };

// size counts the bytes to skip from the ESC on and matters only for complete and string_start; a
// default Look means not_answer.
struct Look {
    Verdict verdict = Verdict::not_answer;
    size_t size = 0;
    bool key_like = false;  // as a prefix: a key could begin so
    bool dcs = false;       // as a string start
    bool csi = false;       // an overlong control sequence, dropped up to its final byte
    Reply reply;
};

Look make(Verdict verdict, size_t size) {
    Look l;
    l.verdict = verdict;
    l.size = size;
    return l;
}

Look prefix(bool key_like) {
    Look l = make(Verdict::prefix, 0);
    l.key_like = key_like;
    return l;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "row;column" with both plain decimal.
bool cursor_params(std::string_view p, int& row, int& col) {
    // At most five digits a side, so the values stay within 99999 and cannot overflow. For "24;80"
    // semi is 2, and the loop builds row 2, 24 and col 8, 80. A second semicolon fails the digit
    // test.
    const size_t semi = p.find(';');
    if (semi == std::string_view::npos || semi == 0 || semi + 1 == p.size() || semi > 5 || p.size() - semi > 6)
        return false;
    row = col = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (i == semi) continue;
        if (!digit(p[i])) return false;
        (i < semi ? row : col) = (i < semi ? row : col) * 10 + (p[i] - '0');
    }
    return true;
}

Look look_csi(std::string_view t) {
    size_t j = 2;
    char marker = 0;
    if (j < t.size() && (t[j] == '?' || t[j] == '>' || t[j] == '<' || t[j] == '=')) marker = t[j++];
    const size_t params_at = j;
    while (j < t.size() && (digit(t[j]) || t[j] == ';' || t[j] == ':') && j < ReplyFilter::max_answer) ++j;
    // The limit counts the ESC and the bracket too. With a marker the rest is swallowed up to the
    // final byte; without one the sequence goes on as typed.
    if (j >= ReplyFilter::max_answer) {
        if (!marker) return {};
        Look l = make(Verdict::string_start, j);
        l.csi = true;
        return l;
    }
    const size_t params_end = j;
    while (j < t.size() && t[j] >= 0x20 && t[j] <= 0x2F) ++j;
    // Ran out before the final byte. No key begins with a marker, so such a prefix is held even
    // when no answer is expected.
    if (j == t.size()) return prefix(marker == 0);
    const auto final = static_cast<unsigned char>(t[j]);
    if (final < 0x40 || final > 0x7E) return {};
    const std::string_view params = t.substr(params_at, params_end - params_at);
    Look l = make(Verdict::complete, j + 1);
    if (marker) {
        // No key has a private marker: whatever it answers, it is an answer.
        if (final == 'c' && params_end == j) {
            l.reply.kind = marker == '?' ? Reply::Kind::primary : marker == '>' ? Reply::Kind::secondary
                                                                               : Reply::Kind::other;
        }
        l.reply.text = std::string(params);
        return l;
    }
    if (params_end != j) return {};
    if (final == 'n' && (params == "0" || params == "3")) {
        l.reply.kind = Reply::Kind::status;
        l.reply.text = std::string(params);
        return l;
    }
    if (final == 'R' && cursor_params(params, l.reply.row, l.reply.col) && l.reply.row != 1) {
        l.reply.kind = Reply::Kind::cursor;
        return l;
    }
    return {};
}

// t starts with ESC.
Look look(std::string_view t) {
    if (t.size() == 1) return prefix(true);
    switch (t[1]) {
        case '[':
            return look_csi(t);
        case 'P':
            // Alt+Shift+P is ESC P alone; a DCS answer goes on with a parameter or a marker.
            if (t.size() == 2) return prefix(true);
            // Only ESC P is skipped, so the marker stays in the body and is captured: end_string
            // needs the leading ">|" to know a version answer.
            if (digit(t[2]) || std::string_view(">|!+$=;").find(t[2]) != std::string_view::npos) {
                Look l = make(Verdict::string_start, 2);
                l.dcs = true;
                return l;
            }
            return {};
        case ']':
            if (t.size() == 2) return prefix(true);
            if (digit(t[2])) return make(Verdict::string_start, 2);
            return {};
        case '_':
        case '^':
            if (t.size() == 2) return prefix(true);
            if (t[2] >= 0x20 && t[2] <= 0x7E) return make(Verdict::string_start, 2);
            return {};
        default:
            return {};
    }
}

}  // namespace

void ReplyFilter::feed(std::string_view bytes, int64_t now_ns, bool expecting, std::string& typed,
                       std::vector<Reply>& replies) {
    if (bytes.empty()) return;
    // An empty read has returned by now, so it does not put off the deadlines.
    latest_ns_ = now_ns;
    std::string s;
    s.swap(held_);
    if (string_esc_) s += esc;  // the ESC that may begin the string's ST
    string_esc_ = false;
    s.append(bytes);

    auto end_string = [&] {
        if (string_ == String::dcs && captured_.starts_with(">|")) {
            Reply r;
            r.kind = Reply::Kind::version;
            r.text = captured_.substr(2);
            replies.push_back(std::move(r));
        }
        string_ = String::none;
        captured_.clear();
    };

    size_t i = 0;
    while (i < s.size()) {
        if (string_ != String::none) {
            while (i < s.size()) {
                const auto b = static_cast<unsigned char>(s[i]);
                if (string_ == String::csi) {
                    ++i;
                    if (b >= 0x40 && b <= 0x7E) {
                        string_ = String::none;
                        break;
                    }
                    continue;
                }
                if (b == esc) {
                    // The read ends on an ESC: whether it begins an ST depends on the next byte,
                    // so it is remembered and put back in front of the next read.
                    if (i + 1 == s.size()) {
                        string_esc_ = true;
                        i = s.size();
                        break;
                    }
                    if (s[i + 1] == '\\') i += 2;
                    end_string();  // ST; any other ESC begins a new sequence
                    break;
                }
                if (b == 0x07 || b == 0x18 || b == 0x1A) {  // BEL ends an OSC; CAN and SUB cancel
                    ++i;
                    end_string();
                    break;
                }
                // Past max_answer the string is still followed to its end, but no more of it is
                // stored.
                if (string_ == String::dcs && captured_.size() < max_answer) captured_ += static_cast<char>(b);
                ++i;
            }
            continue;
        }
        const size_t at = s.find(esc, i);
        if (at == std::string::npos) {
            typed.append(s, i);
            break;
        }
        typed.append(s, i, at - i);
        i = at;
        Look l = look(std::string_view(s).substr(i));
        switch (l.verdict) {
            case Verdict::complete:
                replies.push_back(std::move(l.reply));
                i += l.size;
                break;
            case Verdict::string_start:
                string_ = l.csi ? String::csi : l.dcs ? String::dcs : String::other;
                captured_.clear();
                i += l.size;
                break;
            // A prefix verdict means that look reached the end of the input, so all that remains
            // is either held or typed.
            case Verdict::prefix:
                if (expecting || !l.key_like)
                    held_ = s.substr(i);
                else
                    typed.append(s, i);
                i = s.size();
                break;
            // Only the ESC is passed on here; the next round copies what follows it, so ESC [ A
            // reaches typed whole, in two steps.
            case Verdict::not_answer:
                typed += esc;
                ++i;
                break;
        }
    }
}

void ReplyFilter::release(int64_t now_ns, int64_t hold_ns, std::string& typed) {
    // A string waits at least a second, even with a shorter hold_ns, and what was captured of it
    // is discarded, not typed.
    if (string_ != String::none && now_ns - latest_ns_ >= std::max(hold_ns, string_quiet_ns)) {
        string_ = String::none;
        string_esc_ = false;
        captured_.clear();
    }
    if (!held_.empty() && now_ns - latest_ns_ >= hold_ns) {
        // Looked at again because held_ keeps only the bytes, not whether a key could begin so.
        if (look(held_).key_like) typed += held_;
        held_.clear();
    }
}

// Mirrors the two waits of release. Held bytes and an open string never wait together, so the
// order of the tests does not matter. With a hold_ns of 50 ms, held bytes are due after 50 ms and
// a string after 1 s.
std::optional<int64_t> ReplyFilter::deadline_ns(int64_t hold_ns) const {
    if (!held_.empty()) return latest_ns_ + hold_ns;
    if (string_ != String::none) return latest_ns_ + std::max(hold_ns, string_quiet_ns);
    return std::nullopt;
}

}  // namespace console
