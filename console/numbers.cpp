/*
 * Parses a typed number into a double, then on request rounds it to a 16-bit whole number. A
 * leading ampersand sends the text to the hexadecimal or octal reader, anything else to the
 * decimal one. Both rebuild a normalised string for strtod, so rounding and the overflow check
 * happen in one place, and then test the character that stopped the scan as a type mark.
 */
#include "console/numbers.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "console/error.h"

namespace console {

namespace {

constexpr int kSignificantDigits = 18;
// Far beyond any double's decimal exponent, small enough never to overflow a long.
constexpr long kExponentCap = 1'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int octal_value(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

// Ignored anywhere inside a decimal number.
bool is_filler(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// strtod reads a hexadecimal integer exactly and rounds it once, whatever its length.
// Neither form carries a decimal point, so the locale cannot interfere.
double parse_rounded(const std::string& text) {
    double value = std::strtod(text.c_str(), nullptr);
    if (std::isinf(value)) raise_error(err::overflow);
    return value;
}

// Other characters pass, so trailing text is ignored. A percent sign also needs the value to fit
// 16 signed bits.
void check_type_mark(char mark, bool integer_form, double value) {
    if (mark == '%' && !(integer_form && value >= -32768 && value <= 32767))
        raise_error(err::type_mismatch);
    if (mark == '&' && !integer_form) raise_error(err::type_mismatch);
}

double radix_number(std::string_view text, std::size_t i) {
    int bits_per_digit = 3;
    int (*digit_value)(char) = octal_value;
    if (i < text.size() && (text[i] == 'H' || text[i] == 'h')) {
        bits_per_digit = 4;
        digit_value = hex_value;
        ++i;
    } else if (i < text.size() && (text[i] == 'O' || text[i] == 'o')) {
        ++i;
    }

    // Octal digits give three bits each, so the bits are padded on the left to whole groups of
    // four: &17 gives 001111, then 00001111, then 0f, which is 15.
    std::string bits;
    for (; i < text.size() && digit_value(text[i]) >= 0; ++i) {
        int d = digit_value(text[i]);
        for (int b = bits_per_digit - 1; b >= 0; --b) bits += (d >> b) & 1 ? '1' : '0';
    }

    // Regroup the bits into hexadecimal digits for strtod.
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    // The leading zero keeps the string valid when no digit followed the prefix; the result is
    // then 0.
    std::string hex = "0x0";
    for (std::size_t b = 0; b < bits.size(); b += 4) {
        int nibble = 0;
        for (std::size_t k = b; k < b + 4; ++k) nibble = nibble * 2 + (bits[k] == '1');
        hex += "0123456789abcdef"[nibble];
    }
    double value = parse_rounded(hex);
    // Values with bit 15 as their top bit wrap to negative, so &HFFFF is -1. This comes before the
    // mark check, which lets &HFFFF% pass.
    if (value >= 32768 && value <= 65535) value -= 65536;

    if (i < text.size()) check_type_mark(text[i], true, value);
    return value;
}

double decimal_number(std::string_view text, std::size_t i) {
    // Moves i past filler, so text[i] is the returned character unless the text has ended; "1 2"
    // therefore reads as 12.
    auto peek = [&]() -> char {
        while (i < text.size() && is_filler(text[i])) ++i;
        return i < text.size() ? text[i] : '\0';
    };

    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = text[i] == '-';
        ++i;
    }

    std::string digits;  // significant digits only
    long scale = 0;      // power of ten that the digits are multiplied by
    bool point = false;
    for (char c = peek(); is_digit(c) || (c == '.' && !point); c = peek()) {
        ++i;
        if (c == '.') {
            point = true;
        } else if (digits.empty() && c == '0') {
            // Leading zeros are not stored but still count after the point: 0.05 ends as digits
            // "5" with scale -2.
            if (point) --scale;
        } else if (digits.size() < kSignificantDigits) {
            digits += c;
            if (point) --scale;
        } else if (!point) {
            // A digit beyond the eighteenth is dropped; before the point it still multiplies the
            // number by ten.
            ++scale;
        }
    }

    bool exponent = false;
    long exponent_value = 0;
    if (char c = peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        exponent = true;
        ++i;
        bool exponent_negative = false;
        if (peek() == '+' || peek() == '-') {
            exponent_negative = text[i] == '-';
            ++i;
        }
        for (char d = peek(); is_digit(d); d = peek()) {
            ++i;
            // Further digits are consumed but no longer counted, so the exponent stays below ten
            // million.
            if (exponent_value < kExponentCap) exponent_value = exponent_value * 10 + (d - '0');
        }
        if (exponent_negative) exponent_value = -exponent_value;
    }

    double value = 0;
    // With only zeros or no digits the value stays 0, whatever the sign or exponent.
    if (!digits.empty()) {
        value = parse_rounded(digits + "e" + std::to_string(exponent_value + scale));
        if (negative) value = -value;
    }

    if (char mark = peek(); mark != '\0') check_type_mark(mark, !point && !exponent, value);
    return value;
}

}  // namespace

double text_to_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
    if (i < text.size() && text[i] == '&') return radix_number(text, i + 1);
    return decimal_number(text, i);
}

int16_t nearest_integer(double value) {
    // The default rounding mode sends halves to the even neighbour; NaN fails the range test.
    double rounded = std::nearbyint(value);
    // The test follows rounding: 32767.5 becomes 32768 and fails, while -32768.5 becomes -32768
    // and passes.
    if (!(rounded >= -32768 && rounded <= 32767)) raise_error(err::overflow);
    return static_cast<int16_t>(rounded);
}

}  // namespace console
