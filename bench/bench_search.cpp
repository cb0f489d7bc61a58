// Figure 7: finding the last key in a 100 MB data file: the reader's own search, run
// in-process through the whole application, against grep -m1 -x on the same file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/console.h"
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The reader, from its window drawn to its first page shown: the search and one page.
double reader_ms(const fs::path& dir) {
    sim::AppRun r(dir);
    int64_t last_wait = 0, searched = -1;
    r.host.on_wait = [&] {
        const int64_t now = wall_ns();
        const console::Screen& s = r.screen();
        if (searched < 0 && sim::shown(s) == sim::Shown::reader && sim::row_text(s, 24).find("Press") != std::string::npos)
            searched = now - last_wait;
        last_wait = now;
    };
    r.host.then_type(sim::enter);
    r.host.then_type("5" + sim::enter);
    r.host.when([&] { return searched >= 0; }, "", "the first page");
    r.run();
    return double(searched) / 1e6;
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

}  // namespace

int main() {
    sim::DataDir dir;
    const std::string key = "Q5:";
    write_big_file(dir.path() / "ZU1.DAT", 100u << 20, key);
    const auto size = fs::file_size(dir.path() / "ZU1.DAT");
    std::vector<double> ours, grep;
    grep_ms(dir.path() / "ZU1.DAT", key);  // into the page cache
    for (int i = 0; i < 5; ++i) {
        ours.push_back(reader_ms(dir.path()));
        grep.push_back(grep_ms(dir.path() / "ZU1.DAT", key));
        if (grep.back() < 0) {
            std::fprintf(stderr, "bench_search: grep did not find the key\n");
            return 1;
        }
    }
    bench::title("Figure 7: data search, last key of a 100 MB file (page cache warm, median of 5)");
    std::printf("file: %.1f MB, key line \"%s\" last\n", double(size) / (1 << 20), key.c_str());
    std::printf("%-44s %10s\n", "", "ms");
    std::printf("%-44s %10.1f\n", "grep -m1 -x KEY FILE", median(grep));
    std::printf("%-44s %10.1f\n", "tolvanes reader: search and first page", median(ours));
    const double ratio = median(ours) / median(grep);
    char text[80];
    std::snprintf(text, sizeof text, "at most 2 x grep (%.2f x)", ratio);
    bench::goal(text, ratio <= 2.0);
    return 0;
}
