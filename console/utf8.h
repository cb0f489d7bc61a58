// UTF-8: one Unicode character encoded, or decoded from the start of some bytes.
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

// The character at the start of s. Strict: overlong forms, surrogates, code points beyond
// U+10FFFF and stray continuation bytes are invalid, and size then says how many bytes
// to drop (the bad byte itself is not among them unless it leads, so it is decoded again).
struct Utf8Decoded {
    enum Status { ok, incomplete, invalid } status;
    char32_t cp = 0;
    size_t size = 0;  // ok: the character's bytes; invalid: the bytes to drop
};

constexpr Utf8Decoded decode_utf8(std::string_view s) {
    if (s.empty()) return {Utf8Decoded::incomplete};
    const auto lead = static_cast<unsigned char>(s[0]);
    if (lead < 0x80) return {Utf8Decoded::ok, lead, 1};
    size_t n = 0;
    char32_t cp = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;  // overlong
        if (lead == 0xED) hi = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;  // overlong
        if (lead == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        return {Utf8Decoded::invalid, 0, 1};
    }
    for (size_t k = 1; k < n; ++k) {
        if (k >= s.size()) return {Utf8Decoded::incomplete};
        const auto b = static_cast<unsigned char>(s[k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return {Utf8Decoded::invalid, 0, k};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {Utf8Decoded::ok, cp, n};
}

}  // namespace console
