// Figure 2: CPU time to bring the terminal up to date for each frame of the scripted
// session: the renderer's frame() and write, against curses' doupdate on the same frames.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "console/renderer.h"
#include "curses_replay.h"
#include "report.h"
#include "session.h"

namespace {

// The thread's CPU clock stands still while the thread sleeps, so time blocked in a write is left
// out; only differences between two readings mean anything.
int64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// The renderer's bytes go to a pseudo-terminal of their own, as curses' do.
class Pty {
public:
    // Raw mode keeps the line discipline from rewriting the output, such as LF into CR LF. The
    // master is non-blocking so that drain() can stop when nothing is left.
    Pty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        openpty(&master_, &slave_, nullptr, nullptr, &ws);
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() {
        close(master_);
        close(slave_);
    }
    // Goes on after a short write and gives up on an error. The same thread reads the other end,
    // so a frame has to fit in the terminal's buffer, which drain() empties between frames.
    void write_all(const std::string& s) {
        for (size_t at = 0; at < s.size();) {
            ssize_t n = ::write(slave_, s.data() + at, s.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    }
    // Ends when read() returns -1 because the non-blocking master has nothing more to give.
    void drain() {
        char buf[65536];
        while (read(master_, buf, sizeof buf) > 0) {
        }
    }

private:
    int master_ = -1, slave_ = -1;
};

// Sums of per-frame medians in microseconds, not of single samples.
struct Sum {
    int frames = 0;
    double ours = 0, theirs = 0;
};

// Every frame's median for the renderer and for curses, the two taking turns on each frame.
bool measure(const std::vector<bench::Frame>& frames, int rounds, bool to_null) {
    std::vector<std::vector<double>> ours(frames.size()), theirs(frames.size());
    // One renderer and one screen serve all rounds, so each frame is drawn as a change from the
    // one before it, and a round's first frame follows the last round's final one.
    console::Renderer renderer(bench::xterm_profile());
    console::Screen screen;
    Pty pty;
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    bench::CursesReplay curses(to_null);
    // Runs rounds + 1 passes: with 300, round 0 is dropped and each frame keeps 300 samples.
    for (int round = 0; round <= rounds; ++round) {
        for (size_t i = 0; i < frames.size(); ++i) {
            bench::load(screen, frames[i]);
            int64_t t0 = cpu_ns();
            std::string bytes = renderer.frame(screen, console::TermSize{25, 80});
            if (to_null) {
                [[maybe_unused]] ssize_t n = write(null_fd, bytes.data(), bytes.size());
            } else {
                pty.write_all(bytes);
            }
            int64_t t1 = cpu_ns();
            // Between t1 and t2, so neither side is charged for the draining or for filling
            // curses' window.
            pty.drain();
            curses.draw(frames[i]);
            int64_t t2 = cpu_ns();
            curses.update();
            int64_t t3 = cpu_ns();
            curses.take_output();
            // Skipped only after both sides have drawn, so their screens stay in step with the
            // frames.
            if (round == 0) continue;  // warming up
            ours[i].push_back(double(t1 - t0) / 1e3);
            theirs[i].push_back(double(t3 - t2) / 1e3);
        }
    }
    close(null_fd);

    std::map<std::string, Sum> by_screen;
    Sum all;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double a = bench::median(ours[i]), b = bench::median(theirs[i]);
        // Each frame counts twice, in its own screen's row and in the session's total.
        for (Sum* s : {&by_screen[frames[i].screen], &all}) {
            ++s->frames;
            s->ours += a;
            s->theirs += b;
        }
    }
    std::printf("%s\n", to_null ? "-- both writing to /dev/null: no terminal to wait for (curses still writes at each move)"
                                 : "-- both writing to a pseudo-terminal (raw mode, drained untimed)");
    std::printf("%-10s %7s %12s %12s %8s\n", "screen", "frames", "ours us", "curses us", "ratio");
    for (const auto& [name, s] : by_screen)
        std::printf("%-10s %7d %12.1f %12.1f %8.2f\n", name.c_str(), s.frames, s.ours, s.theirs, s.ours / s.theirs);
    // The ratio of the sums, so costly frames weigh more: 10 against 20 and 90 against 60 give 100
    // / 80 = 1.25, though the two ratios average 1.00.
    std::printf("%-10s %7d %12.1f %12.1f %8.2f\n", "session", all.frames, all.ours, all.theirs,
                all.ours / all.theirs);
    char text[80];
    std::snprintf(text, sizeof text, "at or below curses over the session, %s (%.2f x)",
                  to_null ? "/dev/null" : "pty", all.ours / all.theirs);
    return bench::goal(text, all.ours <= all.theirs);
}

}  // namespace

int main(int argc, char** argv) {
    // Needs at least 1: with 0 only the warm-up pass runs and no samples are kept.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    const std::vector<bench::Frame> frames = bench::record_session();
    bench::title("Figure 2: render CPU per frame, scripted session (sum of each frame's median)");
    std::printf("(ours: frame() and its write; curses: wnoutrefresh and doupdate, which writes; thread CPU\n"
                " time, %d runs of every frame; the cells go into curses' window untimed, only those that\n"
                " changed, and curses runs without typeahead polling)\n", rounds);
    measure(frames, rounds, false);
    measure(frames, rounds, true);
    return 0;
}
