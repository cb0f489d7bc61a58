// Decoding rules, where terminals disagree or send more than a PC keyboard has:
// - Modifiers reduce to one, the most significant of Ctrl, Alt (Meta counts as Alt) and
//   Shift, so Ctrl+Shift+F1 is Ctrl+F1; a key without a code for that modifier is dropped.
// - CSI 23~ and 24~ are F11 and F12 (rxvt sends them for Shift+F1/F2 as well); CSI 25~ to
//   34~ are Shift+F3 to Shift+F10 as rxvt and the Linux console send them.
// - ESC before a letter or a digit-row key is Alt with that key; ESC before any other
//   character is an Alt combination without a code and is dropped, except ESC Tab, which
//   the Linux console sends for Shift+Tab. ESC before a whole escape sequence adds Alt to it.
// - Unknown or malformed sequences are dropped whole, and so are characters that code
//   page 437 lacks and bytes that are not UTF-8.
#include "console/keys.h"

#include <array>

#include "console/cp437.h"
#include "console/utf8.h"

namespace console {

namespace {

constexpr char kEsc = '\x1b';
// An unfinished sequence longer than this is cut down to kOverflow, which keeps
// swallowing its parameter bytes until the final byte, so nothing of it leaks as typing.
constexpr size_t kMaxPending = 64;
constexpr std::string_view kOverflow = "\x1b[\xff";

enum Mod : unsigned { kShift = 1, kAlt = 2, kCtrl = 4 };

// Scan codes of one key plain and with each modifier; 0 where the PC keyboard has none.
struct Codes {
    uint8_t plain, shift, ctrl, alt;
};

constexpr Codes fkey(int n) {  // n = 1..12
    if (n <= 10) {
        auto i = static_cast<uint8_t>(n - 1);
        return {uint8_t(scan::f1 + i), uint8_t(scan::shift_f1 + i), uint8_t(scan::ctrl_f1 + i),
                uint8_t(scan::alt_f1 + i)};
    }
    auto i = static_cast<uint8_t>(n - 11);
    return {uint8_t(scan::f11 + i), uint8_t(scan::shift_f11 + i), uint8_t(scan::ctrl_f11 + i),
            uint8_t(scan::alt_f11 + i)};
}

constexpr Codes kHome{scan::home, 0, scan::ctrl_home, 0};
constexpr Codes kEnd{scan::end, 0, scan::ctrl_end, 0};
constexpr Codes kUp{scan::up, 0, 0, 0};
constexpr Codes kDown{scan::down, 0, 0, 0};
constexpr Codes kLeft{scan::left, 0, scan::ctrl_left, 0};
constexpr Codes kRight{scan::right, 0, scan::ctrl_right, 0};
constexpr Codes kPageUp{scan::page_up, 0, scan::ctrl_page_up, 0};
constexpr Codes kPageDown{scan::page_down, 0, scan::ctrl_page_down, 0};
constexpr Codes kInsert{scan::insert, 0, 0, 0};
constexpr Codes kDelete{scan::del, 0, 0, 0};

struct Numbered {
    int number;
    Codes codes;
    unsigned implied;  // modifiers the number itself stands for
};

// The numbers of CSI n~ (and of rxvt's CSI n$, n^, n@).
constexpr Numbered kNumbered[] = {
    {1, kHome, 0},      {2, kInsert, 0},    {3, kDelete, 0},    {4, kEnd, 0},
    {5, kPageUp, 0},    {6, kPageDown, 0},  {7, kHome, 0},      {8, kEnd, 0},
    {11, fkey(1), 0},   {12, fkey(2), 0},   {13, fkey(3), 0},   {14, fkey(4), 0},
    {15, fkey(5), 0},   {17, fkey(6), 0},   {18, fkey(7), 0},   {19, fkey(8), 0},
    {20, fkey(9), 0},   {21, fkey(10), 0},  {23, fkey(11), 0},  {24, fkey(12), 0},
    {25, fkey(3), kShift}, {26, fkey(4), kShift}, {28, fkey(5), kShift},
    {29, fkey(6), kShift}, {31, fkey(7), kShift}, {32, fkey(8), kShift},
    {33, fkey(9), kShift}, {34, fkey(10), kShift},
};

// Final letters of CSI and SS3 that name a key.
constexpr const Codes* letter_key(char f) {
    switch (f) {
        case 'A': return &kUp;
        case 'B': return &kDown;
        case 'C': return &kRight;
        case 'D': return &kLeft;
        case 'H': return &kHome;
        case 'F': return &kEnd;
        default: return nullptr;
    }
}

constexpr Codes kFkeys[] = {fkey(1), fkey(2), fkey(3), fkey(4), fkey(5)};

std::optional<Key> with_mods(const Codes& c, unsigned mods) {
    uint8_t s = (mods & kCtrl)    ? c.ctrl
                : (mods & kAlt)   ? c.alt
                : (mods & kShift) ? c.shift
                                  : c.plain;
    if (s == 0) return std::nullopt;
    return ext_key(s);
}

// Alt+letter scan codes by keyboard row, and Alt with 1..9, 0, minus, equals.
std::optional<Key> alt_char(char c) {
    static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr uint8_t row_start[] = {16, 30, 44};
    static constexpr std::string_view digits = "1234567890-=";
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (int r = 0; r < 3; ++r)
        if (auto i = rows[r].find(c); i != std::string_view::npos)
            return ext_key(static_cast<uint8_t>(row_start[r] + i));
    if (auto i = digits.find(c); i != std::string_view::npos)
        return ext_key(static_cast<uint8_t>(scan::alt_1 + i));
    return std::nullopt;
}

// One step of decoding at the front of the pending bytes.
struct Step {
    enum Kind { key, drop, more } kind;
    size_t size = 0;  // bytes consumed (key and drop)
    Key value{};
};

Step more() { return {Step::more}; }
Step drop(size_t n) { return {Step::drop, n}; }
Step result(std::optional<Key> k, size_t n) {
    return k ? Step{Step::key, n, *k} : drop(n);
}

// The modifier parameter of the xterm forms: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
std::optional<unsigned> modifier_param(int m) {
    if (m < 1 || m > 16) return std::nullopt;
    unsigned bits = static_cast<unsigned>(m - 1);
    unsigned mods = bits & 7;
    if (bits & 8) mods |= kAlt;
    return mods;
}

// Parameters "n;m": digits and semicolons only, empty ones absent (-1).
struct Params {
    std::array<int, 2> v{-1, -1};
    int count = 0;
    bool ok = true;
};

Params parse_params(std::string_view s) {
    Params p;
    if (s.empty()) return p;
    p.count = 1;
    for (char c : s) {
        if (c == ';') {
            if (p.count == 2) {
                p.ok = false;
                break;
            }
            ++p.count;
        } else if (c >= '0' && c <= '9') {
            int& v = p.v[p.count - 1];
            v = (v < 0 ? 0 : v) * 10 + (c - '0');
            if (v > 9999) {
                p.ok = false;
                break;
            }
        } else {
            p.ok = false;  // private markers, sub-parameters, intermediates: not keys
            break;
        }
    }
    return p;
}

// A letter-final key: the modifier is the last parameter ("1;5D", or the older "5D").
std::optional<Key> letter_with_params(const Codes& c, const Params& p, unsigned mods) {
    if (p.count > 0) {
        auto m = modifier_param(p.v[p.count - 1] < 0 ? 1 : p.v[p.count - 1]);
        if (!m) return std::nullopt;
        mods |= *m;
    }
    return with_mods(c, mods);
}

std::optional<Key> csi_key(std::string_view params, char final, unsigned mods) {
    Params p = parse_params(params);
    if (!p.ok) return std::nullopt;
    if (const Codes* c = letter_key(final)) return letter_with_params(*c, p, mods);
    switch (final) {
        case 'P': case 'Q': case 'R': case 'S':
            // F1 to F4 with a modifier are CSI 1 ; m P..S: with another first number it is
            // no key (CSI row ; column R is the terminal's cursor report).
            if (p.count == 2 && p.v[0] != 1 && p.v[0] >= 0) return std::nullopt;
            return letter_with_params(kFkeys[final - 'P'], p, mods);
        case 'Z':
            if (p.count == 0 && mods == 0) return ext_key(scan::shift_tab);
            return std::nullopt;
        case '~': case '$': case '^': case '@': break;
        default: return std::nullopt;
    }
    if (p.v[0] < 0) return std::nullopt;
    if (final == '$') mods |= kShift;
    if (final == '^') mods |= kCtrl;
    if (final == '@') mods |= kCtrl | kShift;
    if (p.count == 2) {
        auto m = modifier_param(p.v[1] < 0 ? 1 : p.v[1]);
        if (!m) return std::nullopt;
        mods |= *m;
    }
    for (const auto& n : kNumbered)
        if (n.number == p.v[0]) return with_mods(n.codes, mods | n.implied);
    return std::nullopt;
}

std::optional<Key> ss3_key(std::string_view params, char final, unsigned mods) {
    Params p = parse_params(params);
    if (!p.ok) return std::nullopt;
    if (const Codes* c = letter_key(final)) return letter_with_params(*c, p, mods);
    if (final >= 'P' && final <= 'S') return letter_with_params(kFkeys[final - 'P'], p, mods);
    if (final >= 'a' && final <= 'd')  // rxvt: Ctrl with an arrow
        return letter_with_params(*letter_key(static_cast<char>(final - 'a' + 'A')), p,
                                  mods | kCtrl);
    // The keypad in application mode types what its keys show.
    if (p.count > 0 || mods != 0) return std::nullopt;
    if (final >= 'p' && final <= 'y') return char_key(static_cast<uint8_t>('0' + final - 'p'));
    static constexpr std::string_view pad_finals = "MjklmnoX", pad_chars = "\r*+,-./=";
    if (auto i = pad_finals.find(final); i != std::string_view::npos)
        return char_key(static_cast<uint8_t>(pad_chars[i]));
    return std::nullopt;
}

// Parameter and intermediate bytes. '$' is a final here: rxvt ends Shift keys with it.
bool is_param_byte(unsigned char b) { return b >= 0x20 && b <= 0x3F && b != '$'; }
bool is_final_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// A CSI or SS3 body starting at s[i]; the introducer is s[0..i).
Step parse_control(std::string_view s, size_t i, bool csi, unsigned mods) {
    if (i >= s.size()) return more();
    bool overflowed = s.substr(0, i + 1) == kOverflow;
    if (csi && !overflowed && s[i] == '[') {  // Linux console F1-F5: CSI [ A .. CSI [ E
        if (i + 1 >= s.size()) return more();
        char c = s[i + 1];
        if (c >= 'A' && c <= 'E') return result(with_mods(kFkeys[c - 'A'], mods), i + 2);
        return drop(i + 2);
    }
    size_t j = overflowed ? i + 1 : i;
    while (j < s.size() && is_param_byte(static_cast<unsigned char>(s[j]))) ++j;
    if (j == s.size()) return more();
    auto f = static_cast<unsigned char>(s[j]);
    if (!is_final_byte(f)) {
        // Broken off by another byte: drop what came so far and decode that byte afresh.
        // Right after ESC O this is Alt+Shift+O followed by the byte.
        if (!csi && j == i && mods == 0) return result(alt_char('O'), i);
        return drop(j);
    }
    // Too long is dropped even when it arrives in one piece, as it would be in many.
    if (overflowed || j + 1 > kMaxPending) return drop(j + 1);
    std::string_view params = s.substr(i, j - i);
    auto k = csi ? csi_key(params, static_cast<char>(f), mods)
                 : ss3_key(params, static_cast<char>(f), mods);
    return result(k, j + 1);
}

// One UTF-8 character: its code page 437 code, or dropped. An invalid byte ends the
// character before it, so the byte is decoded again on its own.
Step parse_utf8(std::string_view s) {
    const Utf8Decoded d = decode_utf8(s);
    if (d.status == Utf8Decoded::incomplete) return more();
    if (d.status == Utf8Decoded::invalid) return drop(d.size);
    int code = cp437_from_unicode(d.cp);
    if (code < 0) return drop(d.size);
    return result(char_key(static_cast<uint8_t>(code)), d.size);
}

// Everything that starts with ESC.
Step parse_escape(std::string_view s) {
    if (s.size() < 2) return more();
    auto b = static_cast<unsigned char>(s[1]);
    if (b == '[') return parse_control(s, 2, true, 0);
    if (b == 'O') return parse_control(s, 2, false, 0);
    if (b == kEsc) {
        // ESC before a whole sequence adds Alt (rxvt's Alt+F1 is ESC ESC [ 11 ~);
        // otherwise the first ESC is the Esc key.
        if (s.size() < 3) return more();
        if (s[2] == '[' || s[2] == 'O') {
            Step inner = parse_control(s.substr(1), 2, s[2] == '[', kAlt);
            if (inner.kind != Step::more) inner.size += 1;
            return inner;
        }
        return result(char_key(27), 1);
    }
    if (b == '\t') return result(ext_key(scan::shift_tab), 2);
    if (b >= 0x80) {  // Alt with a non-ASCII character: no code; drop the whole character
        Step c = parse_utf8(s.substr(1));
        if (c.kind == Step::more) return c;
        return drop(1 + c.size);
    }
    if (b >= 0x20 && b < 0x7F) return result(alt_char(static_cast<char>(b)), 2);
    return drop(2);  // Alt with a control key (Alt+Enter, Alt+Backspace...)
}

Step parse(std::string_view s) {
    auto b = static_cast<unsigned char>(s[0]);
    if (b == kEsc) return parse_escape(s);
    if (b >= 0x80) return parse_utf8(s);
    if (b == 0) return result(ext_key(scan::ctrl_2), 1);
    if (b == 0x7F) return result(char_key(8), 1);  // Backspace sends DEL on most terminals
    return result(char_key(b), 1);
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, int64_t now_ns, std::vector<Key>& out) {
    if (bytes.empty()) return;
    // No expiry here: bytes read late (the program was busy) may have arrived long before
    // now, so they continue what is pending. Only expire(), called when a look for input
    // found nothing more, can tell that the line fell silent.
    pending_.append(bytes);

    std::string_view s = pending_;
    size_t pos = 0;
    while (pos < s.size()) {
        Step st = parse(s.substr(pos));
        if (st.kind == Step::more) break;
        if (st.kind == Step::key) out.push_back(st.value);
        pos += st.size;
    }
    pending_.erase(0, pos);
    // What is left ends with the bytes that arrived just now.
    if (!pending_.empty()) latest_byte_ns_ = now_ns;
    if (pending_.size() > kMaxPending) pending_ = kOverflow;
}

void KeyDecoder::expire(int64_t now_ns, std::vector<Key>& out) {
    if (pending_.empty() || now_ns < latest_byte_ns_ + timeout_ns_) return;
    if (pending_ == "\x1b") {
        out.push_back(char_key(27));
    } else if (pending_ == "\x1b\x1b") {
        out.push_back(char_key(27));
        out.push_back(char_key(27));
    } else if (pending_ == "\x1bO") {
        out.push_back(*alt_char('O'));
    }
    pending_.clear();
}

std::optional<int64_t> KeyDecoder::deadline_ns() const {
    if (pending_.empty()) return std::nullopt;
    return latest_byte_ns_ + timeout_ns_;
}

}  // namespace console
