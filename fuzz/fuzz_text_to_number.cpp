// Number conversion on any text, and the nearest whole number of what it gives.
//
// Checked besides the sanitizers: the only failures are the error trap's overflow and
// type mismatch, a value is never NaN or infinite, and a whole number is in range.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "console/error.h"
#include "console/numbers.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    double value;
    try {
        value = console::text_to_number(text);
    } catch (const console::ConsoleError& e) {
        check(e.code == console::err::overflow || e.code == console::err::type_mismatch,
              "text_to_number raised an unexpected error");
        return 0;
    }
    check(std::isfinite(value), "text_to_number gave NaN or infinity");
    try {
        int16_t n = console::nearest_integer(value);
        check(std::fabs(value - n) <= 0.5, "nearest_integer is not nearest");
    } catch (const console::ConsoleError& e) {
        check(e.code == console::err::overflow, "nearest_integer raised an unexpected error");
        check(!(value > -32768.5 && value < 32767.5), "nearest_integer overflowed in range");
    }
    return 0;
}
