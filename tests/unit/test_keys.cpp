/*
 * Feeds terminal byte sequences to KeyDecoder and checks the PC key codes that come out, for plain
 * characters, function and cursor keys, Alt combinations, UTF-8 and malformed input. feed() takes
 * bytes with their time and appends the finished keys; unfinished input stays in the decoder under
 * a deadline, and expire() at that time turns it into keys or drops it. The table tests go through
 * check_cases, which cuts the same bytes up in several ways. Other tests move time by hand, send
 * bytes through the console's wait loop, or take key strings from terminfo.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/sim.h"

// Last: it defines a great many short macros.
#include <term.h>

namespace console {
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of Key;
// elsewhere a failed comparison would print raw bytes. The conversion to int shows the code as a
// number instead of a character.
void PrintTo(const Key& k, std::ostream* os) {
    *os << (k.extended ? "ext " : "char ") << int(k.value);
}
}  // namespace console

using console::char_key;
using console::ext_key;
using console::Key;
using console::KeyDecoder;
namespace scan = console::scan;
using Keys = std::vector<Key>;

namespace {

constexpr int64_t kTimeout = KeyDecoder::esc_timeout_ns;

// Everything is fed at time 0 and expire() is not called, so only keys that the bytes complete by
// themselves come out. The decoder belongs to the caller, who can then ask whether it still holds
// something.
Keys feed_chunks(const std::vector<std::string_view>& chunks, KeyDecoder& d) {
    Keys out;
    for (auto c : chunks) d.feed(c, 0, out);
    return out;
}

// An empty key list means that the bytes are dropped. For check_cases the keys are due from the
// bytes alone; in ExpiryOfUnfinishedInput they are what the timeout produces.
struct Case {
    std::string bytes;
    Keys keys;
};

// Decodes each case whole, split at every position, and byte by byte; every way must give
// the same keys and leave nothing unfinished.
void check_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::string_view s = c.bytes;
        {
            KeyDecoder d;
            EXPECT_EQ(feed_chunks({s}, d), c.keys);
            // A deadline exists only while input is unfinished, so this catches a sequence that
            // gave the right keys but left bytes behind to spoil the next one.
            EXPECT_FALSE(d.deadline_ns().has_value());
        }
        // Each split has at least one byte on both sides: a three-byte sequence is cut after 1 and
        // after 2, and a single byte not at all. A new decoder each time keeps one split from
        // affecting the next.
        for (size_t k = 1; k < s.size(); ++k) {
            KeyDecoder d;
            EXPECT_EQ(feed_chunks({s.substr(0, k), s.substr(k)}, d), c.keys) << "split at " << k;
            EXPECT_FALSE(d.deadline_ns().has_value());
        }
        KeyDecoder d;
        std::vector<std::string_view> bytes;
        for (size_t k = 0; k < s.size(); ++k) bytes.push_back(s.substr(k, 1));
        EXPECT_EQ(feed_chunks(bytes, d), c.keys) << "byte by byte";
    }
}

// Taking an int lets a table mix letters such as 'a' with codes above 127 such as 130 without a
// narrowing error inside the braces.
Key ch(int c) { return char_key(static_cast<uint8_t>(c)); }
Key ex(int s) { return ext_key(static_cast<uint8_t>(s)); }

}  // namespace

// DEL and BS both become 8, while CR and LF stay apart as 13 and 10. The NUL case builds its
// string by count, because a literal "\0" would convert to an empty string.
TEST(KeyDecoder, SingleBytes) {
    check_cases({
        {"a", {ch('a')}},
        {"Z9 ~", {ch('Z'), ch('9'), ch(' '), ch('~')}},
        {"\r", {ch(13)}},
        {"\n", {ch(10)}},
        {"\t", {ch(9)}},
        {"\x7f", {ch(8)}},
        {"\b", {ch(8)}},
        {"\x01\x05\x1c\x1d\x1f", {ch(1), ch(5), ch(28), ch(29), ch(31)}},
        {std::string(1, '\0'), {ex(scan::ctrl_2)}},
    });
}

// F1 to F10 start at 59 plain, 84 with Shift, 94 with Ctrl and 104 with Alt; F11 and F12 start at
// 133, 135, 137 and 139. The xterm modifier parameter is 1 plus a bit sum of Shift 1, Alt 2, Ctrl
// 4 and Meta 8. So 6 is Shift+Ctrl, which reduces to Ctrl and gives 94 for F1, and 9 is Meta,
// which counts as Alt and gives 104.
TEST(KeyDecoder, FunctionKeys) {
    check_cases({
        // Unmodified, in the SS3, VT220 and Linux console forms.
        {"\x1bOP", {ex(59)}},
        {"\x1bOS", {ex(62)}},
        {"\x1b[11~", {ex(59)}},
        {"\x1b[14~", {ex(62)}},
        {"\x1b[[A", {ex(59)}},
        {"\x1b[[E", {ex(63)}},
        {"\x1b[15~", {ex(63)}},
        {"\x1b[17~", {ex(64)}},
        {"\x1b[21~", {ex(68)}},
        {"\x1b[23~", {ex(133)}},
        {"\x1b[24~", {ex(134)}},
        // xterm modifiers; combinations reduce to Ctrl, then Alt, then Shift.
        {"\x1b[1;2P", {ex(84)}},
        {"\x1b[1;5Q", {ex(95)}},
        {"\x1b[1;3S", {ex(107)}},
        {"\x1b[15;2~", {ex(88)}},
        {"\x1b[21;5~", {ex(103)}},
        {"\x1b[21;3~", {ex(113)}},
        {"\x1b[23;2~", {ex(135)}},
        {"\x1b[24;5~", {ex(138)}},
        {"\x1b[24;3~", {ex(140)}},
        {"\x1b[1;6P", {ex(94)}},
        {"\x1b[1;4P", {ex(104)}},
        {"\x1b[1;7P", {ex(94)}},
        {"\x1b[1;9P", {ex(104)}},
        {"\x1bO2P", {ex(84)}},
        // rxvt: shifted numbers and the $ ^ @ finals; ESC before a sequence is Alt.
        {"\x1b[25~", {ex(86)}},
        {"\x1b[34~", {ex(93)}},
        {"\x1b[23$", {ex(135)}},
        {"\x1b[11^", {ex(94)}},
        {"\x1b[24^", {ex(138)}},
        {"\x1b[24@", {ex(138)}},
        {"\x1b[25^", {ex(96)}},
        {"\x1b\x1b[11~", {ex(104)}},
        {"\x1b\x1bOP", {ex(104)}},
        {"\x1b\x1b[[B", {ex(105)}},
    });
}

// Before a letter a lone number is the modifier, so CSI 5 D is Ctrl+Left; before ~ the first
// number selects the key, so CSI 5 ~ is Page Up. The lower-case finals of rxvt mean Ctrl after ESC
// O but Shift after ESC [, and the latter has no code here.
TEST(KeyDecoder, CursorBlock) {
    check_cases({
        {"\x1b[A", {ex(scan::up)}},
        {"\x1bOA", {ex(scan::up)}},
        {"\x1b[B", {ex(scan::down)}},
        {"\x1bOC", {ex(scan::right)}},
        {"\x1b[D", {ex(scan::left)}},
        {"\x1b[H", {ex(scan::home)}},
        {"\x1bOF", {ex(scan::end)}},
        {"\x1b[1~", {ex(scan::home)}},
        {"\x1b[2~", {ex(scan::insert)}},
        {"\x1b[3~", {ex(scan::del)}},
        {"\x1b[4~", {ex(scan::end)}},
        {"\x1b[5~", {ex(scan::page_up)}},
        {"\x1b[6~", {ex(scan::page_down)}},
        {"\x1b[7~", {ex(scan::home)}},
        {"\x1b[8~", {ex(scan::end)}},
        {"\x1b[1;5D", {ex(scan::ctrl_left)}},
        {"\x1b[1;5C", {ex(scan::ctrl_right)}},
        {"\x1b[1;5H", {ex(scan::ctrl_home)}},
        {"\x1b[1;5F", {ex(scan::ctrl_end)}},
        {"\x1b[5;5~", {ex(scan::ctrl_page_up)}},
        {"\x1b[6;5~", {ex(scan::ctrl_page_down)}},
        {"\x1b[5D", {ex(scan::ctrl_left)}},
        {"\x1bO5C", {ex(scan::ctrl_right)}},
        {"\x1bOd", {ex(scan::ctrl_left)}},
        {"\x1bOc", {ex(scan::ctrl_right)}},
        {"\x1b[5^", {ex(scan::ctrl_page_up)}},
        {"\x1b[6^", {ex(scan::ctrl_page_down)}},
        {"\x1b[7^", {ex(scan::ctrl_home)}},
        {"\x1b[8^", {ex(scan::ctrl_end)}},
        // Combinations a PC keyboard has no code for are dropped.
        {"\x1b[1;5A", {}},
        {"\x1bOa", {}},
        {"\x1b[1;3D", {}},
        {"\x1b[1;2C", {}},
        {"\x1b[a", {}},
        {"\x1b[3;5~", {}},
        {"\x1b[2$", {}},
        {"\x1b\x1b[A", {}},
        // The keypad in application mode.
        {"\x1bOp\x1bOy\x1bOk\x1bOM", {ch('0'), ch('9'), ch('+'), ch(13)}},
    });
}

// Alt codes follow the position of the key, not the letter's value or case: q is 16 and p is 25,
// the ends of one keyboard row. Some literals are split after \x1b because a hex escape takes in
// all the hex digits that follow, so an A, 1 or a written directly behind it would become part of
// the escape.
TEST(KeyDecoder, AltAndTab) {
    check_cases({
        {"\x1bq", {ex(16)}},
        {"\x1bp", {ex(25)}},
        {"\x1b" "A", {ex(30)}},
        {"\x1bL", {ex(38)}},
        {"\x1bz", {ex(44)}},
        {"\x1bm", {ex(50)}},
        {"\x1b" "1", {ex(120)}},
        {"\x1b" "9", {ex(128)}},
        {"\x1b" "0", {ex(129)}},
        {"\x1b-", {ex(130)}},
        {"\x1b=", {ex(131)}},
        {"\x1b\x1bx", {ch(27), ex(45)}},
        {"\x1b\x1b" "a", {ch(27), ex(30)}},
        // Alt with keys that have no code.
        {"\x1b.x", {ch('x')}},
        {"\x1b\rx", {ch('x')}},
        {"\x1b\x7fx", {ch('x')}},
        {"\x1b\xc3\xa9x", {ch('x')}},
        {"\x1b[Z", {ex(scan::shift_tab)}},
        {"\x1b\t", {ex(scan::shift_tab)}},
    });
}

// Most cases put a letter on each side, which shows both that nothing leaks out and that nothing
// beyond the sequence is swallowed. A control byte that breaks a sequence off is still typed:
// after CSI 12 the CR comes out as 13. ESC O followed by CR falls back to Alt+O, code 24, and then
// CR.
TEST(KeyDecoder, UnknownAndMalformedSequencesDropWhole) {
    check_cases({
        {"\x1b[200~hi\x1b[201~", {ch('h'), ch('i')}},
        {"a\x1b[99~b", {ch('a'), ch('b')}},
        {"a\x1b[?1;2cb", {ch('a'), ch('b')}},
        {"a\x1b[1;2;3~b", {ch('a'), ch('b')}},
        {"a\x1b[1:5Ab", {ch('a'), ch('b')}},
        {"a\x1b[Ib", {ch('a'), ch('b')}},
        {"a\x1b[Eb", {ch('a'), ch('b')}},
        {"a\x1b[1;99Pb", {ch('a'), ch('b')}},
        {"a\x1b[1;0Pb", {ch('a'), ch('b')}},
        {"a\x1b[99999999~b", {ch('a'), ch('b')}},
        {"a\x1bOzb", {ch('a'), ch('b')}},
        {"a\x1b[[Fb", {ch('a'), ch('b')}},
        {"a\x1b[Zb", {ch('a'), ex(15), ch('b')}},
        // A sequence broken off by another key loses its own bytes only.
        {"a\x1b[12\rb", {ch('a'), ch(13), ch('b')}},
        {"\x1b[1;\x1b[A", {ex(scan::up)}},
        {"\x1bO\r", {ex(24), ch(13)}},
    });
}

// Characters map to their code page 437 values: U+00E9 is 130 and U+2500 is 196. The smiley U+263A
// has code 1 there but is dropped, as ch(1) is already the key for byte 1. The malformed cases
// include an overlong form, a surrogate and a value above U+10FFFF; the A after each must survive.
TEST(KeyDecoder, Utf8) {
    check_cases({
        {"\xc3\xa9", {ch(130)}},
        {"\xe2\x94\x80", {ch(196)}},
        {"\xc2\xa0", {ch(255)}},
        // Code 127 is typed as its glyph; the DEL byte stays Backspace.
        {"\xe2\x8c\x82", {ch(127)}},
        {"\xe2\x8c\x82\x7f", {ch(127), ch(8)}},
        {"a\xe2\x82\xac" "b", {ch('a'), ch('b')}},
        {"a\xf0\x9f\x98\x80" "b", {ch('a'), ch('b')}},
        {"a\xe2\x98\xba" "b", {ch('a'), ch('b')}},
        {"a\xc2\x85" "b", {ch('a'), ch('b')}},
        // Bytes that are not UTF-8 are dropped, never read as Latin-1, and never
        // swallow the character after them.
        {"\xe9t\xe9 ", {ch('t'), ch(' ')}},
        {"\xff\x80\xfe", {}},
        {"\xc3" "A", {ch('A')}},
        {"\xe2\x94" "A", {ch('A')}},
        {"\xc0\xaf" "A", {ch('A')}},
        {"\xed\xa0\x80" "A", {ch('A')}},
        {"\xf4\x90\x80\x80" "A", {ch('A')}},
        {"\xe2\x94\x1b[A", {ex(scan::up)}},
    });
}

TEST(KeyDecoder, LoneEscResolvesAtItsDeadline) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", 1000, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(d.deadline_ns(), 1000 + kTimeout);
    // The deadline itself is inclusive: one nanosecond earlier the ESC may still begin a sequence,
    // and exactly at the deadline it becomes the Esc key.
    d.expire(1000 + kTimeout - 1, out);
    EXPECT_TRUE(out.empty());
    d.expire(1000 + kTimeout, out);
    EXPECT_EQ(out, Keys{ch(27)});
    EXPECT_FALSE(d.deadline_ns().has_value());
}

// What a timeout yields depends on how far the input got. Two ESC bytes become two Esc keys and
// ESC O becomes Alt+O, but anything from ESC [ onwards, or half a character, types nothing.
TEST(KeyDecoder, ExpiryOfUnfinishedInput) {
    const Case cases[] = {
        {"\x1b\x1b", {ch(27), ch(27)}},
        {"\x1bO", {ex(24)}},  // Alt+Shift+O
        {"\x1b[", {}},
        {"\x1b[1;5", {}},
        {"\x1b[[", {}},
        {"\x1b\x1b[1", {}},
        {"\xe2\x94", {}},
        {"\x1b\xe2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        KeyDecoder d;
        Keys out;
        d.feed(c.bytes, 0, out);
        // Even with two ESC bytes the first is held back, because the pair may still turn out to
        // be Alt before a function key sequence.
        EXPECT_TRUE(out.empty());
        ASSERT_EQ(d.deadline_ns(), kTimeout);
        d.expire(kTimeout, out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(d.deadline_ns().has_value());
    }
}

// Only a look for input that found nothing more ends a sequence: bytes read late, as when
// the program was busy, may have followed at once.
TEST(KeyDecoder, LateBytesContinueASequenceUntilExpireEndsIt) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", 0, out);
    d.feed("[A", 10 * kTimeout, out);  // no expire() call in between
    EXPECT_EQ(out, Keys{ex(scan::up)});

    // Here expire() has already turned the ESC into a key, so the same two bytes that made an Up
    // arrow above are typed as plain characters.
    KeyDecoder d2;
    Keys out2;
    d2.feed("\x1b", 0, out2);
    d2.expire(kTimeout, out2);
    d2.feed("[A", kTimeout, out2);
    EXPECT_EQ(out2, (Keys{ch(27), ch('['), ch('A')}));

    KeyDecoder d3;
    Keys out3;
    d3.feed("\x1b[2", 0, out3);
    d3.expire(kTimeout - 1, out3);  // looked too early to end it
    d3.feed("1~", 10 * kTimeout, out3);
    EXPECT_EQ(out3, Keys{ex(scan::f10)});
}

TEST(KeyDecoder, DeadlineCountsFromTheLatestByte) {
    KeyDecoder d;
    Keys out;
    d.feed("\x1b", 0, out);
    // The x completes Alt+X, code 45, and the second ESC starts a new sequence, so the deadline is
    // counted from 30 ms and not from 0.
    d.feed("x\x1b", 30'000'000, out);
    EXPECT_EQ(out, Keys{ex(45)});
    EXPECT_EQ(d.deadline_ns(), 30'000'000 + kTimeout);

    d.feed("[1", 40'000'000, out);  // still the same unfinished sequence
    EXPECT_EQ(d.deadline_ns(), 40'000'000 + kTimeout);
    // This comes one nanosecond before the renewed deadline. Had the deadline stayed at the time
    // set by the ESC, it would have passed 10 ms earlier, yet the bytes still join into Home.
    d.feed("~", 40'000'000 + kTimeout - 1, out);
    EXPECT_EQ(out, (Keys{ex(45), ex(scan::home)}));
    EXPECT_FALSE(d.deadline_ns().has_value());
}

// Bytes that arrive apart, each after its gap, with expire() run at every deadline that
// passes in between, as the wait loop does.
TEST(KeyDecoder, SlowBytesHoldTogetherUntilAGapTimesOut) {
    constexpr int64_t ms = 1'000'000;
    struct Piece {
        int64_t gap_ns;  // since the previous piece
        std::string bytes;
    };
    struct TimedCase {
        const char* what;
        std::vector<Piece> pieces;
        Keys keys;
    };
    // The first byte gets gap 0 and each later one the given gap, so three bytes with 10 ms get 0,
    // 10 and 10 and arrive at 0, 10 and 20 ms.
    auto bytewise = [](const std::string& s, int64_t gap) {
        std::vector<Piece> out;
        for (char c : s) out.push_back({out.empty() ? 0 : gap, std::string(1, c)});
        return out;
    };
    const TimedCase cases[] = {
        {"F10, 10 ms a byte", bytewise("\x1b[21~", 10 * ms), {ex(scan::f10)}},
        {"F10, just under the timeout a byte", bytewise("\x1b[21~", kTimeout - 1), {ex(scan::f10)}},
        {"Ctrl+Left, 20 ms a byte", bytewise("\x1b[1;5D", 20 * ms), {ex(scan::ctrl_left)}},
        {"Shift+F3 from the Linux console, 30 ms a byte", bytewise("\x1b[25~", 30 * ms), {ex(scan::shift_f1 + 2)}},
        {"a UTF-8 character split", {{0, "\xc3"}, {30 * ms, "\xa9"}}, {ch(130)}},
        {"Esc, then a letter within the timeout", {{0, "\x1b"}, {kTimeout - 1, "x"}}, {ex(45)}},
        {"Esc, then a letter after it", {{0, "\x1b"}, {kTimeout, "x"}}, {ch(27), ch('x')}},
        // What timed out is dropped whole; only what comes after it is typed.
        {"an unfinished F10, then silence, then a digit",
         {{0, "\x1b[21"}, {1000 * ms, "5"}}, {ch('5')}},
        {"an unfinished F10 arriving slowly, then silence, then a digit",
         {{0, "\x1b"}, {20 * ms, "["}, {20 * ms, "2"}, {20 * ms, "1"}, {kTimeout, "5"}}, {ch('5')}},
        {"an unfinished Ctrl+Left, then silence, then Enter",
         {{0, "\x1b[1;"}, {kTimeout, "\r"}}, {ch('\r')}},
        {"half a UTF-8 character, then silence, then a letter", {{0, "\xe2\x94"}, {kTimeout, "a"}}, {ch('a')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyDecoder d;
        Keys out;
        int64_t now = 0;
        for (const Piece& p : c.pieces) {
            // Deadlines up to and including the arrival time are run before the new bytes are fed.
            // A gap of exactly kTimeout therefore breaks a sequence, while kTimeout - 1 still
            // joins it. The loop reads the deadline afresh each time because expire() changes it.
            now += p.gap_ns;
            while (d.deadline_ns() && *d.deadline_ns() <= now) d.expire(*d.deadline_ns(), out);
            d.feed(p.bytes, now, out);
        }
        // No further bytes follow the last piece, so its deadline is run as well. Without this a
        // case ending in unfinished input would fail the check for a remaining deadline.
        if (auto due = d.deadline_ns()) d.expire(*due, out);
        EXPECT_EQ(out, c.keys);
        EXPECT_FALSE(d.deadline_ns().has_value());
    }
}

// The same through the console's wait loop into an answer line: a key that arrives slowly
// is one key, and a sequence broken off by silence types nothing.
TEST(KeyDecoder, SlowOrBrokenSequencesTypeNothingIntoAnAnswer) {
    struct AnswerCase {
        const char* what;
        std::vector<std::pair<int64_t, std::string>> arrivals;  // at virtual times
        std::string answer;
    };
    // Byte number i arrives at from + i * gap, the size of the list so far serving as i. Three
    // bytes from 500 ms with a gap of 30 ms arrive at 500, 530 and 560 ms.
    auto spaced = [](int64_t from, const std::string& s, int64_t gap) {
        std::vector<std::pair<int64_t, std::string>> out;
        for (char c : s) out.emplace_back(from + gap * static_cast<int64_t>(out.size()), std::string(1, c));
        return out;
    };
    auto then = [](std::vector<std::pair<int64_t, std::string>> a, int64_t at, std::string bytes) {
        a.emplace_back(at, std::move(bytes));
        return a;
    };
    // In the Home case 23 is typed at 0 and Home is complete at 560 ms, so the 1 typed at 1 s
    // overwrites the 2 and the answer is 13. Inserting would give 123, and a Home that had been
    // lost would give 231. The arrivals are listed out of time order there; their times decide.
    const AnswerCase cases[] = {
        {"F10, 10 ms a byte", then(spaced(0, "\x1b[21~", 10 * sim::ms), sim::sec, "5\r"), "5"},
        {"Home, 30 ms a byte, moves the cursor",
         then(then(spaced(500 * sim::ms, "\x1b[H", 30 * sim::ms), 0, "23"), sim::sec, "1\r"), "13"},
        {"an unfinished F10, then silence", {{0, "\x1b[21"}, {sim::sec, "5\r"}}, "5"},
        {"an unfinished F10 arriving slowly, then silence", then(spaced(0, "\x1b[21", 20 * sim::ms), sim::sec, "5\r"),
         "5"},
        {"an unfinished Ctrl+Left, then silence", {{0, "\x1b[1;5"}, {sim::sec, "5\r"}}, "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Host host;
        console::Console con(host, host, host);
        // All arrivals are scheduled beforehand because enter_line returns only after Enter. The
        // \r that ends each case's last arrival is therefore needed for the call to finish.
        for (const auto& [at, bytes] : c.arrivals) host.at(at, bytes);
        EXPECT_EQ(con.enter_line("? "), c.answer);
    }
}

// However long it grows, a sequence has to be swallowed up to its final byte, here the A and the
// ~, so that only the z behind it is typed. A decoder that gave up at some length would type the
// remaining digits into an answer.
TEST(KeyDecoder, OverlongSequenceNeverLeaks) {
    // Leading zeros keep the second one a valid Home key in all but length.
    const std::string seqs[] = {
        "\x1b[" + std::string(1000, '1') + ";" + std::string(500, '5') + "Az",
        "\x1b[" + std::string(100, '0') + "1~z",
    };
    for (const auto& seq : seqs) {
        KeyDecoder whole;
        Keys out;
        whole.feed(seq, 0, out);
        EXPECT_EQ(out, Keys{ch('z')});

        KeyDecoder bytewise;
        out.clear();
        // Each view covers only the loop variable, which the next round overwrites, so the decoder
        // has to take the byte over during the call.
        for (char c : seq) bytewise.feed(std::string_view(&c, 1), 0, out);
        EXPECT_EQ(out, Keys{ch('z')});
        EXPECT_FALSE(bytewise.deadline_ns().has_value());
    }
}

// Random streams rich in sequence bytes decode the same however they are cut up.
TEST(KeyDecoder, SplitsNeverChangeTheResult) {
    // The pieces mix introducers, parameters, finals and stray or incomplete UTF-8 bytes, so that
    // random joins produce broken sequences as well as valid ones.
    static const std::string_view pieces[] = {
        "\x1b", "[", "O", "1", "2", "5", ";", "~", "$", "^", "A", "D", "P", "x", "\r",
        "\x7f", "\xc3", "\xa9", "\xe2", "\x94", "\x80", "\xff", "[", "\x1b[1;5",
    };
    // The fixed seed makes a failing stream come up again on the next run with the same standard
    // library.
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        std::string s;
        int n = std::uniform_int_distribution<>(1, 40)(rng);
        for (int i = 0; i < n; ++i)
            s += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];

        KeyDecoder a, b;
        Keys whole, split;
        a.feed(s, 0, whole);
        // Streams often end in the middle of a sequence. Both decoders get all their bytes at time
        // 0 and expire at the same moment, so the comparison covers that tail too.
        a.expire(kTimeout, whole);
        for (size_t pos = 0; pos < s.size();) {
            // Pieces are 1 to 5 bytes long, and substr shortens the last one where fewer remain,
            // so pos may step past the end and simply stops the loop.
            size_t len = std::uniform_int_distribution<size_t>(1, 5)(rng);
            b.feed(std::string_view(s).substr(pos, len), 0, split);
            pos += len;
        }
        b.expire(kTimeout, split);
        ASSERT_EQ(whole, split) << testing::PrintToString(s);
    }
}

// The key strings terminfo knows for common terminals.
class TerminfoKeys : public testing::TestWithParam<const char*> {};

namespace {

// Tells how a terminal numbers kf13 and above: twelve keys for each modifier with xterm, Shift
// from F3 on with rxvt. With none, only the keys up to kf12 are expected.
enum class Shifted { none, xterm, rxvt };

struct Expect {
    std::string cap;
    Key key;
};

std::vector<Expect> expected_keys(Shifted shifted) {
    std::vector<Expect> e = {
        {"kcuu1", ex(scan::up)},         {"kcud1", ex(scan::down)},
        {"kcub1", ex(scan::left)},       {"kcuf1", ex(scan::right)},
        {"khome", ex(scan::home)},       {"kend", ex(scan::end)},
        {"kich1", ex(scan::insert)},     {"kdch1", ex(scan::del)},
        {"kpp", ex(scan::page_up)},      {"knp", ex(scan::page_down)},
        {"kcbt", ex(scan::shift_tab)},
    };
    // The arrays hold the code of F1 and of F11 for each modifier. Shift+F3 is 84 + 3 - 1 = 86,
    // and Ctrl+F12 is 137 + 12 - 11 = 138.
    auto fkey = [](int n, int mod) {  // mod: 0 plain, 1 Shift, 2 Ctrl, 3 Alt
        if (n <= 10) return ex(std::array{59, 84, 94, 104}[mod] + n - 1);
        return ex(std::array{133, 135, 137, 139}[mod] + n - 11);
    };
    for (int n = 1; n <= 12; ++n) e.push_back({"kf" + std::to_string(n), fkey(n, 0)});
    if (shifted == Shifted::xterm) {
        // Twelve keys each: Shift, Ctrl, Ctrl+Shift, Alt, Alt+Shift.
        const int mods[] = {1, 2, 2, 3, 3};
        // For k = 25 the remainder gives F1 and the quotient 1 gives Ctrl, so code 94. The last
        // one, k = 63, gives F3 and index 4, so Alt+F3 with code 106; a higher bound than 72 would
        // run past the end of mods.
        for (int k = 13; k <= 63; ++k)
            e.push_back({"kf" + std::to_string(k), fkey((k - 13) % 12 + 1, mods[(k - 13) / 12])});
    } else if (shifted == Shifted::rxvt) {
        // F13 to F20 are Shift+F3 to Shift+F10.
        for (int k = 13; k <= 20; ++k) e.push_back({"kf" + std::to_string(k), fkey(k - 10, 1)});
    }
    return e;
}

// xterm matches by prefix, which takes in xterm-256color, while the others need their exact name.
// screen and vt220 fall through to none.
Shifted shifted_style(std::string_view term) {
    if (term.starts_with("xterm") || term == "tmux-256color") return Shifted::xterm;
    if (term == "rxvt-unicode" || term == "linux") return Shifted::rxvt;
    return Shifted::none;
}

}  // namespace

TEST_P(TerminfoKeys, EachKeyStringDecodes) {
    const char* name = GetParam();
    int err = 0;
    // With an error pointer setupterm returns a failure; given a null pointer it would print a
    // message and end the whole test program. A terminal that is not installed is skipped, not
    // failed.
    if (setupterm(name, -1, &err) != 0) GTEST_SKIP() << "no terminfo entry for " << name;
    int checked = 0;
    for (const auto& e : expected_keys(shifted_style(name))) {
        const char* s = tigetstr(e.cap.c_str());
        // tigetstr returns null for a capability the terminal lacks and -1 for a name that is no
        // string capability. Neither gives bytes to decode.
        if (s == nullptr || s == reinterpret_cast<const char*>(-1)) continue;
        SCOPED_TRACE(e.cap + " = " + testing::PrintToString(std::string(s)));
        std::string_view str = s;
        KeyDecoder whole;
        EXPECT_EQ(feed_chunks({str}, whole), Keys{e.key});
        EXPECT_FALSE(whole.deadline_ns().has_value());
        KeyDecoder split;
        // The cut comes right after the first byte, where a lone ESC could be taken for the Esc
        // key.
        EXPECT_EQ(feed_chunks({str.substr(0, 1), str.substr(1)}, split), Keys{e.key});
        ++checked;
    }
    // Releases the entry that setupterm loaded, so the next terminal does not add to it.
    del_curterm(cur_term);
    // Missing capabilities are passed over silently, so a minimum count keeps a nearly empty entry
    // from passing with hardly anything checked.
    EXPECT_GE(checked, 16);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminfoKeys,
                         testing::Values("xterm", "xterm-256color", "screen", "tmux-256color",
                                         "linux", "rxvt-unicode", "vt220"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so xterm-256color becomes xterm_256color.
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// A cursor report that reached the decoder (a terminal's answer nothing asked for) is no
// modified F3: only CSI 1 ; m R is.
TEST(KeyDecoder, ACursorReportIsNoFunctionKey) {
    // CSI 24 ; 80 R would report row 24, column 80. A report from row 1 has the same bytes as a
    // modified F3, so CSI 1 ; 2 R is read as Shift+F3, code shift_f1 + 2.
    check_cases({{"\x1b[2;2R", {}}, {"\x1b[24;80R", {}}, {"\x1b[1;2R", {ex(scan::shift_f1 + 2)}},
                 {"\x1b[1;5S", {ex(scan::ctrl_f1 + 3)}}, {"\x1b[5;5S", {}}});
}

// Over a link that was measured the owner sets a longer timeout: a function key whose ESC
// came 40 ms before the rest is still that key, and a lone Esc waits as long.
TEST(KeyDecoder, TheEscapeTimeoutCanFollowTheLink) {
    KeyDecoder d;
    d.set_escape_timeout(300'000'000);
    Keys out;
    d.feed("\x1b", 1000, out);
    // Only 40 ms of the 300 ms have passed, so this call must leave the ESC waiting for the rest
    // of F10.
    d.expire(1000 + 40'000'000, out);
    d.feed("[21~", 1000 + 40'000'000, out);
    EXPECT_EQ(out, Keys{ex(scan::f10)});
    out.clear();
    d.feed("\x1b", 2'000'000'000LL, out);
    // The default timeout has passed here but no longer applies. The Esc key comes only at 2.3 s,
    // which is 300 ms after its byte.
    d.expire(2'000'000'000LL + kTimeout, out);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(d.deadline_ns(), 2'000'000'000LL + 300'000'000);
    d.expire(2'300'000'000LL, out);
    EXPECT_EQ(out, Keys{ch(27)});
}
