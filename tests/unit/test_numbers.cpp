/*
 * Runs tables of texts through text_to_number and of doubles through nearest_integer. Decimal text
 * may hold blanks anywhere, parsing stops at the first character that does not fit, and text
 * without a number gives 0. Errors come from a value too large or from a type suffix the number
 * does not suit. Failing calls go through error_of, whose result is compared with a console::err
 * code.
 */
#include <gtest/gtest.h>

#include "support/error_of.h"

#include <cmath>
#include <limits>
#include <string>

#include "console/error.h"
#include "console/numbers.h"

namespace {

using console::nearest_integer;
using console::text_to_number;

using sim::error_of;

struct NumberCase {
    std::string text;
    double expected;
};

TEST(TextToNumber, Values) {
    // Hexadecimal values up to &HFFFF are read as signed 16-bit: &H8000 is 32768 - 65536 = -32768,
    // while &H10000 stays 65536. An exponent without digits is dropped, so "1E" is 1.
    const NumberCase cases[] = {
        {"12", 12},
        {"1 2", 12},
        {" -3", -3},
        {"\t\n 5", 5},
        {"- 1 . 5", -1.5},
        {"4\r2", 42},
        {"+5", 5},
        {"2.5", 2.5},
        {".5", 0.5},
        {"1.2.3", 1.2},
        {"1e1", 10},
        {"1D1", 10},
        {"2.5d-1", 0.25},
        {"1 E + 2", 100},
        {"1E", 1},
        {"1e+", 1},
        {"1Ex9", 1},
        {"5abc", 5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"--5", 0},
        {"0E99999", 0},
        {"1E-400", 0},
        {"1E-99999999999999999999", 0},
        {"0.000000000000000000000000123", 1.23e-25},
        // Only 18 significant digits count: the 19th cannot break the tie at 2^53 + 1.
        {"9007199254740993.001", 9007199254740992.0},
        {"9007199254740993.01", 9007199254740994.0},
        {"000000000000000000009007199254740993.01", 9007199254740994.0},
        {"1234567890123456789012", 1.23456789012345678e21},
        {"&H1F", 31},
        {"&h1f", 31},
        {"&17", 15},
        {"&O17", 15},
        {"&o777", 511},
        {"&18", 1},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H7FFF", 32767},
        {"&H10000", 65536},
        {"&", 0},
        {"&H", 0},
        {"&H 1", 0},
        {"&HFFFFFFFFFFFFFFFFF", 0x1p68},
        {"7%", 7},
        {"-32768%", -32768},
        {"5 %", 5},
        {"7&", 7},
        {"7!", 7},
        {"2.5#", 2.5},
        {"&HFFFF%", -1},
        {"&H1F&", 31},
        {"&H1F %", 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        double value = text_to_number(c.text);
        EXPECT_EQ(value, c.expected);
        // -0.0 compares equal to 0, so the check above cannot tell them apart; "-" must give a
        // positive zero.
        EXPECT_FALSE(std::signbit(value) && value == 0) << "negative zero";
    }
}

struct ErrorCase {
    std::string text;
    int code;
};

TEST(TextToNumber, Errors) {
    // The suffixes % and & refuse a number written with a point or an exponent even when its value
    // is whole, as in 7.0& and 1e2%. The % suffix also refuses values beyond 16 bits.
    const ErrorCase cases[] = {
        {"1.5%", console::err::type_mismatch},
        {"1.5 %", console::err::type_mismatch},
        {"40000%", console::err::type_mismatch},
        {"32768%", console::err::type_mismatch},
        {"1e2%", console::err::type_mismatch},
        {"7.0&", console::err::type_mismatch},
        {"1D0&", console::err::type_mismatch},
        {"&H10000%", console::err::type_mismatch},
        {"1E400", console::err::overflow},
        {"-1E400", console::err::overflow},
        {"1E99999999999999999999", console::err::overflow},
        {"1" + std::string(400, '0'), console::err::overflow},
        {"&H" + std::string(300, 'F'), console::err::overflow},
    };
    for (const auto& c : cases) {
        // Cuts the trace to 40 characters, as some texts here are hundreds of digits long.
        SCOPED_TRACE("text: \"" + c.text.substr(0, 40) + "\"");
        EXPECT_EQ(error_of([&] { text_to_number(c.text); }), c.code);
    }
}

TEST(NearestInteger, RoundsHalvesToEven) {
    // A tie goes to the even neighbour, so -32768.5 becomes -32768 and is still in range.
    const std::pair<double, int> cases[] = {
        {15.5, 16},    {14.5, 14},     {2.5, 2},          {3.5, 4},  {-2.5, -2}, {-3.5, -4},
        {0.4999, 0},   {-0.6, -1},     {32767.4, 32767},  {-32768.5, -32768},
        {-32768.4, -32768},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(nearest_integer(value), expected);
    }
}

TEST(NearestInteger, OverflowOutsideSixteenBits) {
    // The range applies to the rounded value: 32767.5 ties to the even 32768 and overflows,
    // whereas 32767.4 above gives 32767. NaN is reported as overflow too.
    const double cases[] = {32767.5, 32768, -32769, -32768.6, 1e300,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    for (double value : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(error_of([&] { nearest_integer(value); }), console::err::overflow);
    }
}

}  // namespace
