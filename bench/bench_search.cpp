// Figure 7: finding the last key in a 100 MB and a 1 GB data file: the real program's
// reader in a pseudo-terminal, against grep -m1 -x on the same file and against reading the
// file from the page cache.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pty_child.h"
#include "report.h"
#include "support/app_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int64_t wall_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bundled passages again and again under other keys, then the wanted entry last.
void write_big_file(const fs::path& path, size_t bytes, const std::string& key) {
    const std::string source = slurp(fs::path(TOLVANES_SOURCE_DIR) / "data" / "ZU11.DAT");
    std::vector<std::string> lines;
    for (size_t at = 0; at < source.size();) {
        size_t end = source.find("\r\n", at);
        if (end == std::string::npos) end = source.size();
        lines.push_back(source.substr(at, end - at));
        at = end + 2;
    }
    std::ofstream out(path, std::ios::binary);
    std::string block;
    size_t written = 0;
    for (int n = 1000; written < bytes; ++n) {
        block.clear();
        for (const std::string& l : lines) {
            // Key lines get numbers no entry has; every other line stays as it is.
            if (l.size() > 1 && l[0] == 'Q' && l.back() == ':') {
                block += 'Q';
                block += std::to_string(n);
                block += ':';
            } else {
                block += l;
            }
            block += "\r\n";
        }
        out << block;
        written += block.size();
    }
    out << key << "\r\n" << "Matthew 13:3-23\r\n 3 And he spake many things unto them in parables\r\nEND\r\n";
}

// The real program in a pseudo-terminal, entry 5 read again and again: from the searching
// notice on the terminal (the page's top goes out just before the search begins) to the
// first page's prompt, the passage's end here. One run per reading; the title and menu
// are passed once.
std::vector<double> program_ms(const char* program, const fs::path& dir, int runs) {
    std::vector<double> out;
    bench::PtyChild c({program}, dir.string());
    constexpr int kWait = 60000;
    auto fail = [&](const char* what) {
        std::fprintf(stderr, "bench_search: waited in vain for %s\n", what);
        return out;
    };
    if (!c.wait_for("Press ENTER to BEGIN", kWait)) return fail("the title");
    c.drain_for(300);
    c.send("\r");
    for (int i = 0; i < runs; ++i) {
        size_t mark = c.output().size();
        if (!c.wait_for("Choose number", kWait, mark)) return fail("the menu");
        c.drain_for(2300);  // the prompt blinks before the line entry begins
        mark = c.output().size();
        c.send("5\r");
        if (!c.wait_for("SEARCHING", kWait, mark)) return fail("the searching notice");
        const int64_t t0 = bench::now_ns();
        mark = c.output().size();
        // The passage is one page: its end prompt.
        if (!c.wait_for("Press ENTER to continue", kWait, mark)) return fail("the first page");
        out.push_back(double(bench::now_ns() - t0) / 1e6);
        c.drain_for(2300);  // the end prompt blinks before Enter is taken
        c.send("\r");
    }
    return out;
}

double grep_ms(const fs::path& file, const std::string& key) {
    std::string k = key + "\r";  // the data files' lines end in CR LF; grep keeps the CR
    std::string f = file.string();
    char* argv[] = {const_cast<char*>("grep"), const_cast<char*>("-m1"), const_cast<char*>("-x"),
                    k.data(), f.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int64_t t0 = wall_ns();
    pid_t pid;
    if (posix_spawnp(&pid, "grep", &actions, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const int64_t t1 = wall_ns();
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? double(t1 - t0) / 1e6 : -1;
}

// Reading the whole file from the page cache in the reader's 64 KiB reads: the floor.
double read_ms(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    static char buffer[64 * 1024];
    const int64_t t0 = wall_ns();
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    const int64_t t1 = wall_ns();
    ::close(fd);
    return double(t1 - t0) / 1e6;
}

bool figure(const char* program, size_t bytes, const char* label, int runs) {
    sim::DataDir dir;
    const std::string key = "Q5:";
    write_big_file(dir.path() / "ZU1.DAT", bytes, key);
    for (const char* name : {"ZU11.DAT", "ZU20.DAT", "ZU31.DAT"})
        fs::copy_file(fs::path(TOLVANES_SOURCE_DIR) / "data" / name, dir.path() / name);
    const fs::path file = dir.path() / "ZU1.DAT";
    const auto size = fs::file_size(file);
    std::vector<double> grep, read;
    grep_ms(file, key);  // into the page cache
    for (int i = 0; i < runs; ++i) {
        grep.push_back(grep_ms(file, key));
        if (grep.back() < 0) {
            std::fprintf(stderr, "bench_search: grep did not find the key\n");
            return false;
        }
        read.push_back(read_ms(file));
    }
    const std::vector<double> ours = program_ms(program, dir.path(), runs);
    if (static_cast<int>(ours.size()) < runs) {
        std::fprintf(stderr, "bench_search: the program did not show the page\n");
        return false;
    }
    char heading[128];
    std::snprintf(heading, sizeof heading,
                  "Figure 7: data search, last key of a %s file (real program in a pty, median of %d)", label, runs);
    bench::title(heading);
    std::printf("file: %.1f MB, key line \"%s\" last; page cache warm\n", double(size) / (1 << 20), key.c_str());
    std::printf("%-44s %10s %10s %10s %8s\n", "", "min ms", "median ms", "max ms", "GB/s");
    auto row = [&](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const double median = v[v.size() / 2];
        std::printf("%-44s %10.1f %10.1f %10.1f %8.2f\n", what, v.front(), median, v.back(),
                    double(size) / 1e6 / median);
    };
    row("read() of the file in 64 KiB (the floor)", read);
    row("grep -m1 -x KEY FILE (process start to exit)", grep);
    row("tolvanes: searching notice to first page", ours);
    const double ratio = bench::median(ours) / bench::median(grep);
    std::printf("tolvanes / read: %.2f x\n", bench::median(ours) / bench::median(read));
    char text[80];
    std::snprintf(text, sizeof text, "%s: at most grep (%.2f x)", label, ratio);
    bench::goal(text, ratio <= 1.0);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search PROGRAM [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 15;
    if (!figure(argv[1], 100u << 20, "100 MB", runs)) return 1;
    if (!figure(argv[1], size_t{1} << 30, "1 GB", std::max(5, runs / 2 | 1))) return 1;
    return 0;
}
