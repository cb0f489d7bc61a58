// Time: the monotonic clock in PC timer ticks, and the local time of day and date.
#pragma once

#include <cstdint>

namespace console {

struct LocalTime {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t monotonic_ns() const = 0;
    virtual LocalTime local_time() const = 0;
};

// The machine's clock: CLOCK_MONOTONIC and the local time zone.
class SystemClock : public Clock {
public:
    int64_t monotonic_ns() const override;
    LocalTime local_time() const override;
};

// One tick of the PC timer is 65536 / 1193182 seconds.
constexpr int64_t tick_of_ns(int64_t ns) {
    return static_cast<int64_t>(static_cast<__int128>(ns) * 1193182 / (static_cast<__int128>(65536) * 1'000'000'000));
}
// The first nanosecond of a tick.
constexpr int64_t ns_of_tick(int64_t tick) {
    __int128 num = static_cast<__int128>(tick) * 65536 * 1'000'000'000;
    return static_cast<int64_t>((num + 1193182 - 1) / 1193182);
}

}  // namespace console
