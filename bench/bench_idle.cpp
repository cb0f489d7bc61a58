// Figure 3: what the real program costs while it waits: CPU time and wake-ups over 60 s
// at a menu prompt, on a reader page (clock timer armed) and on the help screen.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "pty_child.h"
#include "report.h"

namespace {

constexpr int kWait = 10000;

struct Place {
    const char* name;
    int timer_seconds;  // 0: no timer armed there
    std::unique_ptr<bench::PtyChild> child;
    bench::ProcSample before, after;
};

bool reach(Place& p) {
    bench::PtyChild& c = *p.child;
    if (!c.wait_for("Press ENTER to BEGIN", kWait)) return false;
    const std::string name = p.name;
    if (name == "help screen") {
        size_t mark = c.output().size();
        c.send("\x1b[21~");  // F10
        return c.wait_for("Press ENTER to continue", kWait, mark);
    }
    size_t mark = c.output().size();
    c.send("\r");
    if (!c.wait_for("Choose number", kWait, mark)) return false;
    if (name == "menu prompt") return true;
    c.drain_for(2500);  // the prompt blinks for two seconds before the entry starts
    mark = c.output().size();
    c.send("5\r");
    return c.wait_for("Press F1 for MENU", kWait, mark);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM DATA_DIR [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    Place places[] = {{"menu prompt", 0, {}, {}, {}},
                      {"reader page", 10, {}, {}, {}},
                      {"help screen", 10, {}, {}, {}}};
    for (Place& p : places) p.child = std::make_unique<bench::PtyChild>(std::vector<std::string>{argv[1]}, argv[2]);
    for (Place& p : places) {
        if (!reach(p)) {
            std::fprintf(stderr, "bench_idle: the program did not reach the %s\n", p.name);
            return 1;
        }
    }
    // Past the blinking prompts: each program now waits for a key.
    const int64_t settle_end = bench::now_ns() + 3'000'000'000LL;
    while (bench::now_ns() < settle_end)
        for (Place& p : places) p.child->read_some(5);
    for (Place& p : places) p.before = bench::sample(p.child->pid());
    const int64_t start = bench::now_ns(), end = start + seconds * 1'000'000'000LL;
    while (bench::now_ns() < end)
        for (Place& p : places) p.child->read_some(20);
    const double elapsed = double(bench::now_ns() - start) / 1e9;
    for (Place& p : places) p.after = bench::sample(p.child->pid());

    char head[96];
    std::snprintf(head, sizeof head, "Figure 3: idle, real program in a pseudo-terminal, %.0f s each, in parallel",
                  elapsed);
    bench::title(head);
    std::printf("%-12s %9s %10s %6s %8s %8s\n", "where", "cpu ms", "of a core", "ticks", "wake-ups", "allowed");
    bool cpu_ok = true, wake_ok = true;
    const long hz = sysconf(_SC_CLK_TCK);
    for (const Place& p : places) {
        const double cpu_ms = double(p.after.cpu_ns - p.before.cpu_ns) / 1e6;
        const double share = cpu_ms / (elapsed * 1000.0);
        const long long ticks = p.after.cpu_ticks - p.before.cpu_ticks;
        const long long wakeups = p.after.voluntary - p.before.voluntary;
        // At most one expiry per period in the window, plus one when the window's ends fall on two.
        const int expiries = p.timer_seconds ? static_cast<int>(elapsed / p.timer_seconds) + 1 : 0;
        std::printf("%-12s %9.3f %9.4f%% %6lld %8lld %8d\n", p.name, cpu_ms, share * 100.0, ticks, wakeups, expiries);
        cpu_ok = cpu_ok && share < 0.001;
        wake_ok = wake_ok && wakeups <= expiries;
    }
    std::printf("(cpu: /proc/PID/schedstat; ticks: utime+stime of /proc/PID/stat at %ld Hz; wake-ups:\n"
                " voluntary_ctxt_switches of /proc/PID/status; allowed: the clock timer's expiries that fit\n"
                " in the window, as no key is pressed)\n", hz);
    bench::goal("CPU under 0.1% of one core in each place", cpu_ok);
    bench::goal("wake-ups at most one per timer expiry (and one per key)", wake_ok);
    return 0;
}
