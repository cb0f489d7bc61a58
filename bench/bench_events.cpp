// service_events() when nothing is pending: what every step of the application pays.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <time.h>

#include "console/console.h"
#include "report.h"
#include "support/sim.h"

namespace {

// CPU time of this thread alone, so time spent waiting or preempted does not count.
int64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Stays false throughout, so one_flag_test does its load and its branch while taken stays 0.
std::atomic<bool> flag{false};
long taken = 0;

// The floor: a call that tests one flag and returns.
[[gnu::noinline]] void one_flag_test() {
    if (flag.load(std::memory_order_relaxed)) ++taken;
}

template <typename F>
double ns_per_call(F f) {
    constexpr long calls = 200'000'000;
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const int64_t t0 = cpu_ns();
        for (long i = 0; i < calls; ++i) f();
        // The lowest round counts, as disturbances mostly add time; the loop's own cost is part of
        // both figures alike.
        best = std::min(best, double(cpu_ns() - t0) / calls);
    }
    return best;
}

}  // namespace

int main() {
    sim::Host host;
    console::Console con(host, host, host);
    const double floor = ns_per_call([] { one_flag_test(); });
    const double quiet = ns_per_call([&] { con.service_events(); });
    bench::title("service_events() with nothing pending (best of 3 x 200 million calls)");
    std::printf("%-48s %8s\n", "", "ns/call");
    std::printf("%-48s %8.2f\n", "a call that tests one atomic flag (the floor)", floor);
    std::printf("%-48s %8.2f\n", "console.service_events(), nothing pending", quiet);
    char text[80];
    std::snprintf(text, sizeof text, "the cost of one flag test (%.2f ns against %.2f ns)", quiet, floor);
    // The fixed 0.1 ns keeps the limit from being too tight on a tiny floor: 0.40 ns allows 0.40 x
    // 1.25 + 0.1 = 0.60 ns.
    bench::goal(text, quiet <= floor * 1.25 + 0.1);
    return taken == 0 ? 0 : 1;
}
