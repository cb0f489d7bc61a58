// Figure 9: the heaviest transitions of the real program in a pseudo-terminal, from the key
// to the finished screen on a libvterm terminal, with the CPU time the program spent, against
// a small curses program (curses_frames) that redraws the same screens on a key; the two take
// turns run by run, and the goals are on the median of the paired differences.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "pty_child.h"
#include "support/relay.h"
#include "report.h"
#include "session.h"

namespace {

struct Transition {
    const char* what;
    std::string key;
    console::Screen::Grid before{}, after{};
    std::vector<console::Screen::Grid> between{};  // the frames the program draws on the way
    bool paced = false;  // includes the window's opening, paced on purpose
};

struct Measure {
    double ms = -1, cpu_ms = -1;
};

// The last frame of a screen before the next one begins, from index i on.
size_t last_of(const std::vector<bench::Frame>& f, size_t i, const std::string& screen, const std::string& next) {
    while (!(f[i].screen == screen && f[i + 1].screen == next)) ++i;
    return i;
}

std::vector<Transition> transitions() {
    const std::vector<bench::Frame> f = bench::record_session();
    Transition redraw{"help -> menu 1: a whole new screen", "\r"};
    Transition page{"menu 1 -> menu 2: page to page", "\r"};
    Transition reader{"menu 1 -> entry 5's first page", "5\r"};
    size_t help = last_of(f, 0, "help", "menu 1");
    size_t menu1 = last_of(f, help, "menu 1", "menu 2");
    size_t menu2 = last_of(f, menu1, "menu 2", "menu 3");
    redraw.before = f[help].cells;
    redraw.after = f[menu1].cells;
    page.before = f[menu1].cells;
    page.after = f[menu2].cells;
    size_t again = last_of(f, menu2, "menu 1", "window");
    size_t i = again + 1;
    while (f[i].screen != "reader" || f[i].cells[23 * 80 + 29].ch != 'P' || (f[i].cells[23 * 80 + 29].attr & 128)) ++i;
    reader.before = f[again].cells;
    reader.after = f[i].cells;
    for (size_t k = again + 1; k < i; ++k) reader.between.push_back(f[k].cells);
    reader.paced = true;
    return {redraw, page, reader};
}

double cpu_ms(pid_t pid) { return double(bench::sample(pid).cpu_ns) / 1e6; }

// The median of paired differences with a confidence interval for it that assumes nothing of
// their distribution: the order statistics k and n + 1 - k, k the largest for which fewer
// than k of n fall below the median with a chance of at most 2.5 % (the sign test).
struct Paired {
    double median, low, high, coverage;
};

Paired paired(std::vector<double> d) {
    std::sort(d.begin(), d.end());
    const int n = static_cast<int>(d.size());
    double below = 0, p = std::pow(0.5, n);  // the chance of fewer than k below
    int k = 0;
    for (int i = 0; i < n; ++i) {
        if (below + p > 0.025) break;
        below += p;
        p = p * (n - i) / (i + 1);
        k = i + 1;
    }
    if (k == 0) return {bench::median(d), d.front(), d.back(), 1 - 2 * std::pow(0.5, n)};
    return {bench::median(d), d[static_cast<size_t>(k - 1)], d[static_cast<size_t>(n - k)], 1 - 2 * below};
}

Measure timed(bench::PtyChild& c, far_end::Relay& relay, const Transition& t) {
    const std::string want = bench::text_of(t.after);
    Measure m;
    const double cpu0 = cpu_ms(c.pid());
    const int64_t sent = bench::now_ns();
    c.send(t.key);
    const int64_t shown = relay.until([&] { return relay.shows(want); }, 10000);
    if (shown < 0) return m;
    m.ms = double(shown - sent) / 1e6;
    m.cpu_ms = cpu_ms(c.pid()) - cpu0;
    return m;
}

// The screen shown, then 2.3 s of waiting: past the program's prompt blinking. Both sides
// wait as long before their key, so that each starts from the same idle state (a process
// that just drew runs its next redraw with warm caches).
bool steady(far_end::Relay& relay, const console::Screen::Grid& g) {
    const std::string want = bench::text_of(g);
    if (relay.until([&] { return relay.shows(want); }, 20000) < 0) return false;
    relay.until([] { return false; }, 2300);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_transitions PROGRAM CURSES_FRAMES DATA [RUNS]\n");
        return 2;
    }
    const int runs = argc > 4 ? std::atoi(argv[4]) : 15;
    const std::vector<Transition> ts = transitions();
    std::vector<std::vector<Measure>> ours(ts.size()), theirs(ts.size());
    for (int run = 0; run < runs; ++run) {
        {
            bench::PtyChild c({argv[1]}, argv[3]);
            far_end::Relay relay(c.master());
            relay.rate = 1e12;
            if (relay.until([&] { return relay.text().find("Press ENTER to BEGIN...") != std::string::npos; }, 20000) < 0)
                return 1;
            c.send("\x1b[21~");  // F10: help
            if (!steady(relay, ts[0].before)) return 1;
            ours[0].push_back(timed(c, relay, ts[0]));
            if (!steady(relay, ts[1].before)) return 1;
            ours[1].push_back(timed(c, relay, ts[1]));
            for (const char* page : {"Page 3", "BEGIN"}) {  // on to menu page 3, the title, menu page 1
                relay.until([] { return false; }, 2300);
                c.send("\r");
                relay.until([&] { return relay.text().find(page) != std::string::npos; }, 20000);
            }
            relay.until([] { return false; }, 2300);
            c.send("\r");
            if (!steady(relay, ts[2].before)) return 1;
            ours[2].push_back(timed(c, relay, ts[2]));
        }
        for (size_t k = 0; k < ts.size(); ++k) {
            const std::string file = "/tmp/tolvanes-bench-frames." + std::to_string(getpid());
            {
                std::string bytes;
                std::vector<const console::Screen::Grid*> grids{&ts[k].before};
                for (const auto& g : ts[k].between) grids.push_back(&g);
                grids.push_back(&ts[k].after);
                for (const auto* g : grids)
                    for (console::Cell cell : *g) bytes += {static_cast<char>(cell.ch), static_cast<char>(cell.attr)};
                std::ofstream(file, std::ios::binary) << bytes;
            }
            bench::PtyChild c({argv[2], file}, argv[3]);
            far_end::Relay relay(c.master());
            relay.rate = 1e12;
            if (!steady(relay, ts[k].before)) return 1;
            theirs[k].push_back(timed(c, relay, {ts[k].what, "x", ts[k].before, ts[k].after, {}, false}));
            std::remove(file.c_str());
        }
    }

    char heading[128];
    std::snprintf(heading, sizeof heading, "Figure 9: key to finished screen, real program in a pty (%d paired runs)", runs);
    bench::title(heading);
    std::printf("%-36s %10s %10s %10s %10s\n", "transition (medians)", "ours ms", "curses ms", "ours cpu", "curses cpu");
    for (size_t k = 0; k < ts.size(); ++k) {
        std::vector<double> a, b, ca, cb;
        for (const Measure& m : ours[k]) a.push_back(m.ms), ca.push_back(m.cpu_ms);
        for (const Measure& m : theirs[k]) b.push_back(m.ms), cb.push_back(m.cpu_ms);
        std::printf("%-36s %10.2f %10.2f %10.3f %10.3f\n", ts[k].what, bench::median(a), bench::median(b),
                    bench::median(ca), bench::median(cb));
    }
    // Each run's ours against the same run's curses: what the machine did meanwhile touches
    // both, so the differences scatter less than either side.
    std::printf("\npaired differences, ours - curses (median, and the interval that holds it with the chance given)\n");
    for (size_t k = 0; k < ts.size(); ++k) {
        std::vector<double> d, dc;
        for (size_t r = 0; r < ours[k].size() && r < theirs[k].size(); ++r) {
            d.push_back(ours[k][r].ms - theirs[k][r].ms);
            dc.push_back(ours[k][r].cpu_ms - theirs[k][r].cpu_ms);
        }
        const Paired t = paired(d), c = paired(dc);
        if (!ts[k].paced)
            std::printf("%-36s time %+7.3f ms [%+.3f, %+.3f] %2.0f%%\n", ts[k].what, t.median, t.low, t.high,
                        100 * t.coverage);
        std::printf("%-36s CPU  %+7.3f ms [%+.3f, %+.3f] %2.0f%%\n", ts[k].paced ? ts[k].what : "", c.median,
                    c.low, c.high, 100 * c.coverage);
        char text[96];
        if (!ts[k].paced) {
            // The relay looks at the screen about every 0.1 ms: that much is one step of the measure.
            std::snprintf(text, sizeof text, "%.14s: time at most curses' + 0.1 ms (%+.3f ms)", ts[k].what, t.median);
            bench::goal(text, t.median <= 0.1);
        }
        std::snprintf(text, sizeof text, "%.14s: CPU at most curses' (%+.3f ms)", ts[k].paced ? "entry 5" : ts[k].what,
                      c.median);
        bench::goal(text, c.median <= 0);
    }
    std::printf("(cpu: ms of the program's time on a CPU from the key to the finished screen, which for\n"
                " ours includes reading the key, the application's drawing and the renderer; entry 5's\n"
                " window opens over three quarters of a second on purpose, so only its CPU is compared;\n"
                " curses draws the same frames there, one refresh each, without the pauses)\n");
    return 0;
}
