// Printing the figures' tables the same way in every benchmark.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline void title(const char* text) { std::printf("\n== %s ==\n", text); }

// One goal line; returns whether it passed so a caller can count misses.
inline bool goal(const std::string& text, bool pass) {
    std::printf("goal: %-64s %s\n", text.c_str(), pass ? "PASS" : "MISS");
    return pass;
}

// The middle of the runs (the upper one of two).
inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace bench
