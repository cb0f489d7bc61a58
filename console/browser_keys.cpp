#include "console/browser_keys.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "console/keys.h"

#include "console/utf8.h"

namespace console {

namespace {

constexpr char kEsc = '\x1b';

// xterm's modifier bits; the CSI parameter is their sum plus one.
constexpr int kXtermShift = 1, kXtermAlt = 2, kXtermCtrl = 4;

// Keys with names, as an xterm sends them: CSI (or SS3) and a final letter, or CSI n ~.
struct Named {
    std::string_view name;
    int number;  // 0: the letter form
    char final;
    bool ss3;    // the letter form unmodified is SS3 (F1 to F4)
};

constexpr Named kNamed[] = {
    {"F1", 0, 'P', true},       {"F2", 0, 'Q', true},       {"F3", 0, 'R', true},
    {"F4", 0, 'S', true},       {"F5", 15, '~', false},     {"F6", 17, '~', false},
    {"F7", 18, '~', false},     {"F8", 19, '~', false},     {"F9", 20, '~', false},
    {"F10", 21, '~', false},    {"F11", 23, '~', false},    {"F12", 24, '~', false},
    {"ArrowUp", 0, 'A', false}, {"ArrowDown", 0, 'B', false}, {"ArrowRight", 0, 'C', false},
    {"ArrowLeft", 0, 'D', false}, {"Home", 0, 'H', false},  {"End", 0, 'F', false},
    {"Insert", 2, '~', false},  {"Delete", 3, '~', false},  {"PageUp", 5, '~', false},
    {"PageDown", 6, '~', false},
};

std::string named_bytes(const Named& n, int mods) {
    std::string out(1, kEsc);
    if (n.number == 0) {
        if (mods == 0) return out + (n.ss3 ? 'O' : '[') + n.final;
        return out + "[1;" + std::to_string(mods + 1) + n.final;
    }
    out += '[' + std::to_string(n.number);
    if (mods != 0) out += ';' + std::to_string(mods + 1);
    return out + n.final;
}

// The one Unicode character a key name holds, if it holds exactly one.
std::optional<char32_t> single_char(std::string_view s) {
    const Utf8Decoded d = decode_utf8(s);
    if (d.status != Utf8Decoded::ok || d.size != s.size()) return std::nullopt;
    return d.cp;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The ASCII character of a letter, digit or punctuation key by its physical position,
// for Ctrl and Alt combinations whatever the layout types.
std::optional<char> code_char(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9') return code[5];
    if (code == "Minus") return '-';
    if (code == "Equal") return '=';
    if (code == "BracketLeft") return '[';
    if (code == "BracketRight") return ']';
    if (code == "Backslash") return '\\';
    if (code == "Space") return ' ';
    return std::nullopt;
}

// Ctrl with a character: the control code a terminal sends, as xterm does for the digits.
std::optional<char> ctrl_code(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 1);
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 1);
    switch (c) {
        case '@': case ' ': case '2': return '\0';
        case '[': case '3': return kEsc;
        case '\\': case '4': return '\x1c';
        case ']': case '5': return '\x1d';
        case '^': case '6': return '\x1e';
        case '_': case '7': case '/': return '\x1f';
        case '8': return '\x7f';
        default: return std::nullopt;
    }
}

// Keys that are the browser's with any modifiers: focus (Tab, F6), reload (F5), find
// next (F3), caret browsing (F7), full screen (F11), developer tools (F12).
constexpr std::string_view kBrowserKeys[] = {"Tab", "F3", "F5", "F6", "F7", "F11", "F12"};
// Ctrl with these: the address bar and its search (L, E, K), reload (R), find (F, G),
// print (P), tabs and zoom (the digits, minus, equals and plus).
constexpr std::string_view kBrowserCtrl = "lekrfgp0123456789-=+";
// Alt with these: the address bar (D), tabs (the digits).
constexpr std::string_view kBrowserAlt = "d123456789";
// Alt with these: back, forward, the home page.
constexpr std::string_view kBrowserAltNamed[] = {"ArrowLeft", "ArrowRight", "Home"};

// The character a shortcut is known by: a key typing one ASCII character gives it in lower
// case, another layout's character falls back on the key's place.
std::optional<char> shortcut_char(const BrowserKey& k) {
    if (k.key.size() == 1 && static_cast<unsigned char>(k.key[0]) > 0x20 && static_cast<unsigned char>(k.key[0]) < 0x7F) {
        char c = k.key[0];
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return code_char(k.code);
}

bool contains(std::string_view set, std::optional<char> c) { return c && set.find(*c) != std::string_view::npos; }

}  // namespace

bool browser_shortcut(const BrowserKey& k) {
    for (std::string_view name : kBrowserKeys)
        if (k.key == name) return true;
    if (k.ctrl && !k.alt) {
        if (k.key == "PageUp" || k.key == "PageDown") return true;  // the next or previous tab
        std::optional<char> c = shortcut_char(k);
        if (k.shift && c && *c >= 'a' && *c <= 'z') return true;  // Ctrl+Shift+letter: all the browser's
        return contains(kBrowserCtrl, c);
    }
    if (k.alt && !k.ctrl) {
        for (std::string_view name : kBrowserAltNamed)
            if (k.key == name) return true;
        return contains(kBrowserAlt, shortcut_char(k));
    }
    return false;
}

std::string terminal_bytes(const BrowserKey& k) {
    if (k.meta) return {};  // the desktop's and the browser's own shortcuts
    const int mods = (k.shift ? kXtermShift : 0) | (k.alt ? kXtermAlt : 0) | (k.ctrl ? kXtermCtrl : 0);
    for (const Named& n : kNamed)
        if (k.key == n.name) return named_bytes(n, mods);

    const std::string alt = k.alt ? std::string(1, kEsc) : std::string();
    if (k.key == "Enter") return alt + '\r';
    if (k.key == "Escape") return alt + kEsc;
    if (k.key == "Backspace") return alt + (k.ctrl ? '\x08' : '\x7f');
    if (k.key == "Tab") return k.shift ? std::string("\x1b[Z") : alt + '\t';

    std::optional<char32_t> ch = single_char(k.key);
    if (!ch || is_control(*ch)) return {};  // modifiers alone, dead keys, "Unidentified"
    // Ctrl and Alt together typing a character that is not a letter: AltGr on many layouts.
    const bool alt_gr = k.ctrl && k.alt && !(*ch < 0x80 && ((*ch | 0x20) >= 'a' && (*ch | 0x20) <= 'z'));
    if (k.ctrl && !alt_gr) {
        std::optional<char> c = *ch < 0x80 ? std::optional<char>(static_cast<char>(*ch)) : std::nullopt;
        if (!c || !ctrl_code(*c)) c = code_char(k.code);
        if (!c) return {};
        if (*c == 'v' || *c == 'V') return {};  // the browser's paste, which types the text
        std::optional<char> code = ctrl_code(*c);
        if (!code) return {};
        return alt + *code;
    }
    if (k.alt && !alt_gr) {
        // Alt types by the key's place (Alt+letter on a PC is a scan code, not a character).
        std::optional<char> c = code_char(k.code);
        if (!c && *ch >= 0x20 && *ch < 0x7F) c = static_cast<char>(*ch);
        if (!c) return {};
        return std::string(1, kEsc) + *c;
    }
    std::string out;
    append_utf8(out, *ch);
    return out;
}

std::vector<Key> whole_keys(std::string_view bytes) {
    std::vector<Key> keys;
    KeyDecoder decoder;
    decoder.feed(bytes, 0, keys);
    decoder.expire(std::numeric_limits<int64_t>::max(), keys);
    return keys;
}

std::string paste_bytes(std::string_view text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const Utf8Decoded d = decode_utf8(text.substr(i));
        if (d.status == Utf8Decoded::incomplete) break;
        i += d.size;
        if (d.status == Utf8Decoded::invalid) continue;
        const std::optional<char32_t> ch = d.cp;
        if (*ch == '\r') {
            out += '\r';
            if (i < text.size() && text[i] == '\n') ++i;  // CR LF is one line end
        } else if (*ch == '\n') {
            out += '\r';
        } else if (*ch == '\t') {
            out += '\t';
        } else if (!is_control(*ch)) {
            append_utf8(out, *ch);
        }
    }
    return out;
}

}  // namespace console
