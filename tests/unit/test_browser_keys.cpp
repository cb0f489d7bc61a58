// Browser keys and pastes reach the program as the key values the terminal decoder gives.
#include "console/browser_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "support/case_name.h"

using console::BrowserKey;
using console::char_key;
using console::ext_key;
using console::Key;
namespace scan = console::scan;

namespace {

enum Mod { none = 0, shift = 1, alt = 2, ctrl = 4, meta = 8 };

// What the decoder makes of the bytes, Esc's wait for more included.
std::vector<Key> decoded(const std::string& bytes) {
    console::KeyDecoder d;
    std::vector<Key> out;
    d.feed(bytes, 0, out);
    d.expire(console::KeyDecoder::esc_timeout_ns, out);
    return out;
}

std::string bytes_of(const char* key, const char* code, int mods) {
    return console::terminal_bytes(
        BrowserKey{key, code, (mods & shift) != 0, (mods & ctrl) != 0, (mods & alt) != 0, (mods & meta) != 0});
}

struct KeyCase {
    const char* key;
    const char* code;
    int mods;
    std::optional<Key> want;  // nothing: left to the browser
};

class BrowserKeys : public ::testing::TestWithParam<KeyCase> {};

// "KeyC_ctrl_U0441": the key's code, its modifiers, and what it types (U and the code
// points where that is not a plain word).
std::string key_case_name(const ::testing::TestParamInfo<KeyCase>& info) {
    const KeyCase& c = info.param;
    std::string name = *c.code ? std::string(c.code) + "_" : "";
    for (auto [mod, word] : {std::pair{shift, "shift_"}, {ctrl, "ctrl_"}, {alt, "alt_"}, {meta, "meta_"}})
        if (c.mods & mod) name += word;
    const std::string_view key = c.key;
    if (std::all_of(key.begin(), key.end(), [](unsigned char ch) { return ch < 0x80 && std::isalnum(ch); }))
        return name + std::string(key);
    for (size_t i = 0; i < key.size();) {
        const auto lead = static_cast<unsigned char>(key[i]);
        const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned point = len == 1 ? lead : lead & (0x7F >> len);
        for (size_t k = 1; k < len && i + k < key.size(); ++k) point = point << 6 | (key[i + k] & 0x3F);
        char hex[12];
        std::snprintf(hex, sizeof hex, "U%04X", point);
        name += hex;
        i += len;
    }
    return name;
}

TEST_P(BrowserKeys, DecodeToThePcKeyValue) {
    const KeyCase& c = GetParam();
    std::string bytes = bytes_of(c.key, c.code, c.mods);
    if (!c.want) {
        EXPECT_EQ(bytes, "") << c.key;
        return;
    }
    std::vector<Key> keys = decoded(bytes);
    ASSERT_EQ(keys.size(), 1u) << c.key << " mods " << c.mods;
    EXPECT_EQ(keys[0].extended, c.want->extended) << c.key << " mods " << c.mods;
    EXPECT_EQ(int(keys[0].value), int(c.want->value)) << c.key << " mods " << c.mods;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrowserKeys,
    ::testing::Values(
        // Function keys with each modifier; the most significant one wins, as in the decoder.
        KeyCase{"F1", "F1", none, ext_key(scan::f1)}, KeyCase{"F2", "F2", none, ext_key(scan::f1 + 1)},
        KeyCase{"F10", "F10", none, ext_key(scan::f10)}, KeyCase{"F5", "F5", shift, ext_key(scan::shift_f1 + 4)},
        KeyCase{"F1", "F1", ctrl, ext_key(scan::ctrl_f1)}, KeyCase{"F10", "F10", alt, ext_key(scan::alt_f1 + 9)},
        KeyCase{"F1", "F1", ctrl | shift, ext_key(scan::ctrl_f1)}, KeyCase{"F11", "F11", none, ext_key(scan::f11)},
        KeyCase{"F12", "F12", shift, ext_key(scan::shift_f11 + 1)},
        KeyCase{"F12", "F12", alt, ext_key(scan::alt_f11 + 1)},
        // Movement and editing keys.
        KeyCase{"ArrowUp", "ArrowUp", none, ext_key(scan::up)}, KeyCase{"ArrowLeft", "ArrowLeft", ctrl, ext_key(scan::ctrl_left)},
        KeyCase{"Home", "Home", none, ext_key(scan::home)}, KeyCase{"End", "End", ctrl, ext_key(scan::ctrl_end)},
        KeyCase{"Insert", "Insert", none, ext_key(scan::insert)}, KeyCase{"Delete", "Delete", none, ext_key(scan::del)},
        KeyCase{"PageDown", "PageDown", ctrl, ext_key(scan::ctrl_page_down)},
        KeyCase{"Backspace", "Backspace", none, char_key(8)}, KeyCase{"Tab", "Tab", none, char_key(9)},
        KeyCase{"Tab", "Tab", shift, ext_key(scan::shift_tab)}, KeyCase{"Enter", "NumpadEnter", none, char_key(13)},
        KeyCase{"Escape", "Escape", none, char_key(27)},
        // Ctrl with letters by what the key types, and by its place on other layouts.
        KeyCase{"c", "KeyC", ctrl, char_key(3)}, KeyCase{"A", "KeyA", ctrl | shift, char_key(1)},
        KeyCase{"с", "KeyC", ctrl, char_key(3)}, KeyCase{"2", "Digit2", ctrl, ext_key(scan::ctrl_2)},
        KeyCase{"]", "BracketRight", ctrl, char_key(29)},
        // Alt with a letter or digit is its PC scan code whatever the character.
        KeyCase{"x", "KeyX", alt, ext_key(45)}, KeyCase{"≈", "KeyX", alt, ext_key(45)},
        KeyCase{"1", "Digit1", alt, ext_key(scan::alt_1)},
        // Printable characters as their code page 437 codes.
        KeyCase{"5", "Digit5", none, char_key('5')}, KeyCase{"A", "KeyA", shift, char_key('A')},
        KeyCase{" ", "Space", none, char_key(' ')}, KeyCase{"é", "KeyE", none, char_key(0x82)},
        KeyCase{"£", "Digit3", shift, char_key(0x9C)}, KeyCase{"@", "KeyQ", ctrl | alt, char_key('@')},
        // Left to the browser: lone modifiers, composing, Meta shortcuts, the paste shortcut.
        KeyCase{"Shift", "ShiftLeft", shift, std::nullopt}, KeyCase{"Dead", "BracketLeft", none, std::nullopt},
        KeyCase{"Unidentified", "", none, std::nullopt}, KeyCase{"r", "KeyR", meta, std::nullopt},
        KeyCase{"v", "KeyV", ctrl, std::nullopt}),
    key_case_name);

TEST(BrowserKeys, CharactersCodePage437LacksTypeNothing) {
    EXPECT_TRUE(decoded(bytes_of("€", "KeyE", none)).empty());
    EXPECT_TRUE(decoded(bytes_of("😀", "", none)).empty());
}

struct PasteCase {
    const char* what;
    std::string text;
    std::vector<Key> want;
};

class Pastes : public ::testing::TestWithParam<PasteCase> {};

// A paste types characters, line ends as Enter; it can never type a function key or Esc.
TEST_P(Pastes, TypeTheirCharactersOnly) {
    const PasteCase& c = GetParam();
    std::vector<Key> keys = decoded(console::paste_bytes(c.text));
    ASSERT_EQ(keys.size(), c.want.size()) << c.text;
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i], c.want[i]) << c.text << " at " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Pastes,
    ::testing::Values(PasteCase{"a digit", "5", {char_key('5')}},
                      PasteCase{"a line", "12\r\n", {char_key('1'), char_key('2'), char_key(13)}},
                      PasteCase{"each line end", "a\nb\rc", {char_key('a'), char_key(13), char_key('b'), char_key(13), char_key('c')}},
                      PasteCase{"a tab", "\t", {char_key(9)}},
                      PasteCase{"a function key's sequence", "\x1b[21~", {char_key('['), char_key('2'), char_key('1'), char_key('~')}},
                      PasteCase{"control codes", "\x1bOP\x03\x7f", {char_key('O'), char_key('P')}},
                      PasteCase{"an 8-bit CSI", "\xc2\x9b" "21~", {char_key('2'), char_key('1'), char_key('~')}},
                      PasteCase{"a character code page 437 lacks", "é€", {char_key(0x82)}}),
    sim::NamedBy<&PasteCase::what>{});

}  // namespace
