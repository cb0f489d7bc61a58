// Figure 1: bytes sent to the terminal for each frame of the scripted session, by the
// renderer and by curses for the same frames, against the glyph bytes they must carry.
#include <cstdio>
#include <string>

#include "curses_replay.h"
#include "report.h"
#include "session.h"

int main() {
    const std::vector<bench::Frame> frames = bench::record_session();
    bench::CursesReplay curses;

    bench::title("Figure 1: bytes to the terminal, scripted session (xterm-256color, 25 x 80)");
    std::printf("%5s  %-8s %8s %8s %8s %7s\n", "frame", "screen", "ours", "curses", "bound", "ours/bd");
    size_t ours_total = 0, curses_total = 0, bound_total = 0;
    int worse = 0;
    std::string worse_list;
    for (size_t i = 0; i < frames.size(); ++i) {
        const bench::Frame& f = frames[i];
        curses.draw(f);
        curses.update();
        const size_t theirs = curses.take_output().size();
        const size_t bound = bench::glyph_bytes(i ? &frames[i - 1].cells : nullptr, f.cells);
        const size_t ours = f.bytes.size();
        ours_total += ours;
        curses_total += theirs;
        bound_total += bound;
        if (ours > theirs) {
            ++worse;
            worse_list += ' ';
            worse_list += std::to_string(i + 1);
        }
        char ratio[16] = "-";
        if (bound > 0) std::snprintf(ratio, sizeof ratio, "%.2f", double(ours) / double(bound));
        std::printf("%5zu  %-8s %8zu %8zu %8zu %7s%s\n", i + 1, f.screen.c_str(), ours, theirs, bound, ratio,
                    ours > theirs ? "  <- more than curses" : "");
    }
    const double ratio = double(ours_total) / double(bound_total);
    std::printf("%5s  %-8s %8zu %8zu %8zu %7.2f\n", "total", "", ours_total, curses_total, bound_total, ratio);
    std::printf("(window: a step of a framed window opening; curses' first frame holds its own start-up)\n");
    bench::goal("ours <= curses on every frame (" + std::to_string(frames.size()) + " frames)", worse == 0);
    if (worse) std::printf("      frames over curses:%s\n", worse_list.c_str());
    char text[80];
    std::snprintf(text, sizeof text, "ours / bound over the session <= 1.5 (%.2f)", ratio);
    bench::goal(text, ratio <= 1.5);
    return 0;
}
