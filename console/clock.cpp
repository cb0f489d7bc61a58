/*
 * Reads the system's two clocks: a monotonic one for measuring intervals, and the wall clock,
 * split into local calendar fields.
 */
#include "console/clock.h"

#include <ctime>

namespace console {

int64_t SystemClock::monotonic_ns() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

LocalTime SystemClock::local_time() const {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    localtime_r(&ts.tv_sec, &parts);
    // tm counts years from 1900 and months from 0; 987,654,321 ns gives 98 hundredths.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min,         parts.tm_sec,       static_cast<int>(ts.tv_nsec / 10'000'000)};
}

}  // namespace console
