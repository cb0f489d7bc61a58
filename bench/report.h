// Printing the figures' tables the same way in every benchmark.
#pragma once

#include <cstdio>
#include <string>

namespace bench {

inline void title(const char* text) { std::printf("\n== %s ==\n", text); }

// One goal line; returns whether it passed so a caller can count misses.
inline bool goal(const std::string& text, bool pass) {
    std::printf("goal: %-64s %s\n", text.c_str(), pass ? "PASS" : "MISS");
    return pass;
}

}  // namespace bench
