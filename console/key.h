// A key as the application sees it: a character code, or 0 and a PC scan code.
#pragma once

#include <cstdint>
#include <string>

namespace console {

struct Key {
    bool extended = false;  // true: value is a PC keyboard scan code
    uint8_t value = 0;      // character code (code page 437) or scan code
    friend bool operator==(const Key&, const Key&) = default;
};

constexpr Key char_key(uint8_t code) { return Key{false, code}; }
constexpr Key ext_key(uint8_t scan) { return Key{true, scan}; }

// The byte text of a key value: one character, or the code 0 and the scan code.
inline std::string key_value_text(Key k) {
    if (k.extended) return std::string{'\0', static_cast<char>(k.value)};
    return std::string(1, static_cast<char>(k.value));
}

// 1 to 10 for F1 to F10 with or without Shift, Ctrl or Alt; 0 for any other key.
constexpr int function_key_number(Key k) {
    if (!k.extended) return 0;
    int s = k.value;
    for (int base : {59, 84, 94, 104})
        if (s >= base && s < base + 10) return s - base + 1;
    return 0;
}

namespace scan {
constexpr uint8_t f1 = 59, f10 = 68;
constexpr uint8_t shift_f1 = 84, ctrl_f1 = 94, alt_f1 = 104;
constexpr uint8_t f11 = 133, f12 = 134, shift_f11 = 135, ctrl_f11 = 137, alt_f11 = 139;
constexpr uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79, down = 80,
                  page_down = 81, insert = 82, del = 83;
constexpr uint8_t ctrl_prtsc = 114, ctrl_left = 115, ctrl_right = 116, ctrl_end = 117,
                  ctrl_page_down = 118, ctrl_home = 119, ctrl_page_up = 132;
constexpr uint8_t alt_1 = 120;  // Alt+1..9, 0, minus, equals: 120..131
constexpr uint8_t shift_tab = 15, ctrl_2 = 3;
}  // namespace scan

}  // namespace console
