// UTF-8 encoding of one Unicode character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

struct Utf8 {
    char bytes[4] = {};
    uint8_t size = 0;
    constexpr std::string_view view() const { return {bytes, size}; }
};

constexpr Utf8 utf8_of(char32_t c) {
    Utf8 u;
    if (c < 0x80) {
        u.bytes[0] = static_cast<char>(c);
        u.size = 1;
    } else if (c < 0x800) {
        u.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        u.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 2;
    } else if (c < 0x10000) {
        u.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        u.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 3;
    } else {
        u.bytes[0] = static_cast<char>(0xF0 | (c >> 18));
        u.bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        u.bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        u.bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
        u.size = 4;
    }
    return u;
}

inline void append_utf8(std::string& out, char32_t c) { out.append(utf8_of(c).view()); }

}  // namespace console
