// Figure 4: start-up, from the fork that execs the program to the first byte of the title
// screen on its pseudo-terminal, against a C program that writes one byte; and to the
// finished title, against a small curses program that draws the same title.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_child.h"
#include "report.h"
#include "session.h"

namespace {

// The bytes the program sends before its first frame: colours reset, clear, cursor hidden.
constexpr std::string_view start_sequence = "\x1b[0m\x1b[H\x1b[J\x1b[?25l";

// The title's last cell, its bottom-right corner, which both draw last.
constexpr std::string_view title_end = "\xe2\x95\x9d";

struct Times {
    std::vector<double> first, frame;  // ms to the first byte, to the first frame's first byte
    std::vector<double> finished;      // ms to the title's last cell
};

void run(const std::vector<std::string>& argv, const std::string& cwd, size_t frame_after, Times& t) {
    bench::PtyChild c(argv, cwd);
    const int64_t end = c.started_ns() + 5'000'000'000LL;
    double first = -1, frame = -1, finished = -1;
    bool answered = false;
    while (bench::now_ns() < end) {
        c.read_some(1000);
        const double at = double(bench::now_ns() - c.started_ns()) / 1e6;
        if (first < 0 && !c.output().empty()) first = at;
        // As a terminal does, answer the program's questions at start: its status, where the
        // cursor is (one column on: it decodes UTF-8) and its device attributes, whose
        // answer, the last, ends the program's wait. A silent terminal costs the program
        // 100 ms, which no terminal in use is.
        if (!answered && c.output().find("\x1b[c") != std::string::npos) {
            c.send("\x1b[0n\x1b[2;2R\x1b[?62;22c");
            answered = true;
        }
        // Our frame begins after the start sequence, which follows that question.
        const size_t start = frame_after == start_sequence.size() ? c.output().find(start_sequence) : 0;
        if (frame < 0 && start != std::string::npos && c.output().size() > start + frame_after) frame = at;
        if (c.output().find(title_end) != std::string::npos) {
            finished = at;
            break;
        }
        if (frame_after == 0 && first >= 0) break;  // the one-byte program draws no title
    }
    kill(c.pid(), SIGKILL);
    c.wait_exit(5000);
    t.first.push_back(first);
    t.frame.push_back(frame);
    t.finished.push_back(finished);
}

// The start sequence as strace prints a write's bytes (octal escapes).
constexpr std::string_view start_sequence_traced = "\\33[0m\\33[H\\33[J\\33[?25l";

// The files the program opened, looked at or read before the title's first byte went to the
// terminal, from strace: everything traced up to the write that carries the first bytes
// after the start sequence.
std::vector<std::string> files_before_title(const std::string& program, const std::string& cwd) {
    const std::string log = "/tmp/tolvanes-bench-strace." + std::to_string(getpid());
    struct Removed {  // the log goes whichever way this ends
        const std::string& path;
        ~Removed() { std::remove(path.c_str()); }
    } removed{log};
    bench::PtyChild c({"/usr/bin/strace", "-qq", "-s", "256", "-e", "trace=%file,read,write", "-o", log, program},
                      cwd);
    // Answered as a terminal answers, as the timed runs are.
    if (c.wait_for("\x1b[c", 10000)) c.send("\x1b[0n\x1b[2;2R\x1b[?62;22c");
    if (!c.wait_for(title_end, 10000)) return {"(the program showed no title)"};
    c.send("\x1bOQ");  // F2: the exit screen, then the end
    c.wait_exit(10000);
    std::ifstream in(log);
    std::string line;
    std::vector<std::string> files;
    bool started = false;  // the start sequence has been written
    while (std::getline(in, line)) {
        if (line.starts_with("write(")) {
            const size_t at = line.find(start_sequence_traced);
            if (at == std::string::npos) {
                if (started) return files;  // the title's first write
                continue;
            }
            started = true;
            // The title in the same write as the start sequence: something follows it.
            const size_t after = at + start_sequence_traced.size();
            if (after < line.size() && line[after] != '"') return files;
            continue;
        }
        size_t q = line.find('"');
        if (q == std::string::npos || line.starts_with("read(") || line.starts_with("execve(")) continue;
        size_t q2 = line.find('"', q + 1);
        std::string call = line.substr(0, line.find('('));
        if (q2 == q + 1) continue;  // by descriptor: a file already listed
        files.push_back(call + " " + line.substr(q + 1, q2 - q - 1));
    }
    return {"(no write of the title in the trace)"};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PROGRAM BASELINE DATA_DIR [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1], baseline = argv[2], data = argv[3];
    const int runs = argc > 4 ? std::atoi(argv[4]) : 40;
    // The title as the program draws it first, for curses to draw.
    const std::string grid_file = "/tmp/tolvanes-bench-title." + std::to_string(getpid());
    {
        const std::vector<bench::Frame> frames = bench::record_session();
        std::string bytes;
        for (console::Cell c : frames.front().cells) bytes += {static_cast<char>(c.ch), static_cast<char>(c.attr)};
        std::ofstream(grid_file, std::ios::binary) << bytes;
    }
    const std::string curses_title = baseline.substr(0, baseline.rfind('/') + 1) + "curses_frames";
    Times ours, base, curses;
    for (int i = 0; i < 3; ++i) {  // warm the caches
        Times ignored;
        run({program}, data, start_sequence.size(), ignored);
        run({baseline}, data, 0, ignored);
        run({curses_title, grid_file}, data, 1, ignored);
    }
    for (int i = 0; i < runs; ++i) {
        run({program}, data, start_sequence.size(), ours);
        run({baseline}, data, 0, base);
        run({curses_title, grid_file}, data, 1, curses);
    }
    std::remove(grid_file.c_str());
    bench::title("Figure 4: start-up, fork and exec to the first byte on the pseudo-terminal (median)");
    std::printf("%-34s %10s\n", "", "ms");
    std::printf("%-34s %10.3f\n", "one-byte C program", bench::median(base.first));
    std::printf("%-34s %10.3f\n", "tolvanes: first byte", bench::median(ours.first));
    std::printf("%-34s %10.3f\n", "tolvanes: title screen's first byte", bench::median(ours.frame));
    const double ratio = bench::median(ours.frame) / bench::median(base.first);
    std::printf("%-34s %10.2f x\n", "title / baseline", ratio);
    char text[80];
    std::snprintf(text, sizeof text, "title's first byte at most 3 x the baseline (%.2f x)", ratio);
    bench::goal(text, ratio >= 0 && ratio <= 3.0);  // below 0: the title was never seen
    std::printf("%-34s %10.3f\n", "curses program: title finished", bench::median(curses.finished));
    std::printf("%-34s %10.3f\n", "tolvanes: title finished", bench::median(ours.finished));
    const double against = bench::median(ours.finished) / bench::median(curses.finished);
    std::snprintf(text, sizeof text, "finished title no later than curses' (%.2f x)", against);
    bench::goal(text, against <= 1.0);

    if (access("/usr/bin/strace", X_OK) == 0) {
        std::vector<std::string> files = files_before_title(program, data);
        std::printf("files touched before the title (strace):\n");
        bool only_needed = true;
        for (const std::string& f : files) {
            // The loader's libraries, the program's own path, the terminal, and a look (not a
            // read) at whether the data files are in the current directory.
            const bool loader = f.find("/etc/ld.so") != std::string::npos || f.find(".so.") != std::string::npos;
            const bool look = !f.starts_with("open") && f.find(".DAT") != std::string::npos;
            // The terminal's terminfo entry says whether it takes REP.
            const bool terminfo = f.find("terminfo/") != std::string::npos;
            const bool needed = loader || look || terminfo || f.find("/proc/self/exe") != std::string::npos ||
                                f.find("/dev/tty") != std::string::npos;
            std::printf("  %-50s %s\n", f.c_str(), needed ? "" : "<- not needed yet");
            only_needed = only_needed && needed;
        }
        bench::goal("no file read before it is needed", only_needed);
    } else {
        std::printf("(strace is not installed: the file check was skipped)\n");
    }
    return 0;
}
