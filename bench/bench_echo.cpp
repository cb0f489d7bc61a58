// Figure 5: echo latency in a line entry, from a byte written to the pseudo-terminal to the
// first byte of its echo read back, against cat in raw mode on the same kind of terminal.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pty_child.h"
#include "report.h"

namespace {

// One key: its round trip in microseconds; then whatever else the echo brought is read.
double round_trip(bench::PtyChild& c, char key) {
    const int64_t t0 = bench::now_ns();
    c.send(std::string_view(&key, 1));
    if (c.read_some(2000) == 0) return -1;
    const double us = double(bench::now_ns() - t0) / 1e3;
    while (c.read_some(1) > 0) {
    }
    return us;
}

double at(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM DATA_DIR [KEYS]\n", argv[0]);
        return 2;
    }
    const int keys = argc > 3 ? std::atoi(argv[3]) : 1000;
    bench::PtyChild ours({argv[1]}, argv[2]);
    bench::PtyChild cat({"/bin/sh", "-c", "stty raw -echo; exec cat"}, "");
    if (!ours.wait_for("Press ENTER to BEGIN", 10000)) return 1;
    size_t mark = ours.output().size();
    ours.send("\r");
    if (!ours.wait_for("Choose number", 10000, mark)) return 1;
    ours.drain_for(2500);  // the prompt blinks for two seconds, then the line entry waits
    cat.drain_for(300);
    cat.send("x");
    if (!cat.wait_for("x", 5000)) return 1;
    cat.drain_for(50);

    // A digit, then Backspace, so the line never fills; the two programs take turns.
    std::vector<double> mine, theirs;
    for (int i = 0; i < keys; ++i) {
        const char key = i % 2 == 0 ? '1' : '\x7f';
        const double a = round_trip(ours, key), b = round_trip(cat, key);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench_echo: no echo for key %d\n", i);
            return 1;
        }
        mine.push_back(a);
        theirs.push_back(b);
    }
    bench::title("Figure 5: echo latency in a line entry, key to first echoed byte");
    std::printf("%-30s %10s %10s\n", "", "p50 us", "p99 us");
    std::printf("%-30s %10.1f %10.1f\n", "cat (stty raw -echo)", at(theirs, 0.5), at(theirs, 0.99));
    std::printf("%-30s %10.1f %10.1f\n", "tolvanes, menu line entry", at(mine, 0.5), at(mine, 0.99));
    const double ratio = at(mine, 0.99) / at(theirs, 0.99);
    std::printf("(%d keys each, digits and Backspace in turn)\n", keys);
    char text[80];
    std::snprintf(text, sizeof text, "p99 at most 2 x cat's (%.2f x)", ratio);
    bench::goal(text, ratio <= 2.0);
    return 0;
}
