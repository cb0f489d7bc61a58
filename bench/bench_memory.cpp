// Figure 6: peak resident memory of the real program over the scripted session, in real
// time in a pseudo-terminal: title, help, the three menu pages, entries 5 and 1, the exit.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "pty_child.h"
#include "report.h"

namespace {

constexpr int kWait = 15000;

// Resident kB by what is mapped (a file's name, [heap], [stack], or anonymous), summed over
// the file's mappings, from /proc/PID/smaps.
std::map<std::string, long> rss_by_mapping(pid_t pid) {
    std::map<std::string, long> rss;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::string line, name;
    while (std::getline(in, line)) {
        // A mapping's header: "start-end perms offset dev inode [name]"; its fields are "Key: value".
        const size_t colon = line.find(':');
        if (colon == std::string::npos || line.find(' ') < colon) {
            size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field)
                at = line.find_first_not_of(' ', line.find(' ', at));
            name = at == std::string::npos ? "(anonymous)" : line.substr(at);
            const size_t slash = name.rfind('/');
            if (slash != std::string::npos) name = name.substr(slash + 1);
        } else if (line.starts_with("Rss:")) {
            rss[name] += std::stol(line.substr(4));
        }
    }
    return rss;
}

constexpr int kBlink = 2300;  // prompts blink for two seconds before the program takes a key

class Run {
public:
    Run(const char* program, const char* data) : c_({program}, data) {}

    // Waits for the text after the last key, then past the prompt's blinking, and types.
    bool answer(std::string_view text, std::string_view keys, bool blinks = true) {
        if (!c_.wait_for(text, kWait, mark_)) return fail(text);
        watch();
        if (blinks) c_.drain_for(kBlink);
        mark_ = c_.output().size();
        c_.send(keys);
        watch();
        return true;
    }
    // Enter on every page until the passage's last.
    bool read_passage() {
        for (int page = 0; page < 50; ++page) {
            const size_t end = c_.output().size();
            for (int tries = 0; tries < kWait / 10; ++tries) {
                if (c_.output().find("Press F1 for MENU", mark_) != std::string::npos) break;
                if (c_.output().find("Press ENTER to continue", mark_) != std::string::npos) break;
                c_.read_some(10);
            }
            const bool last = c_.output().find("Press ENTER to continue", mark_) != std::string::npos;
            if (!last && c_.output().find("Press F1 for MENU", mark_) == std::string::npos) return fail("a page");
            (void)end;
            watch();
            c_.drain_for(kBlink);
            mark_ = c_.output().size();
            c_.send("\r");
            if (last) return true;
        }
        return fail("the passage's end");
    }
    bool finish() {
        if (!c_.wait_exit(kWait)) return fail("the end of the program");
        return true;
    }
    long hwm_kb() const { return hwm_; }
    // The largest seen at any key.
    const bench::ProcSample& most() const { return most_; }
    long maxrss_kb() const { return c_.usage().ru_maxrss; }
    // Where the resident pages were when Rss was at its largest.
    const std::map<std::string, long>& peak_mappings() const { return peak_mappings_; }

private:
    void watch() {
        const bench::ProcSample s = bench::sample(c_.pid());
        hwm_ = std::max<long>(hwm_, s.hwm_kb);
        if (s.rss_kb > most_.rss_kb) peak_mappings_ = rss_by_mapping(c_.pid());
        most_.rss_kb = std::max(most_.rss_kb, s.rss_kb);
        most_.pss_kb = std::max(most_.pss_kb, s.pss_kb);
        most_.anon_kb = std::max(most_.anon_kb, s.anon_kb);
    }
    bool fail(std::string_view what) {
        std::fprintf(stderr, "bench_memory: waited in vain for %.*s\n", int(what.size()), what.data());
        return false;
    }

    bench::PtyChild c_;
    size_t mark_ = 0;
    long hwm_ = 0;
    bench::ProcSample most_;
    std::map<std::string, long> peak_mappings_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PROGRAM DATA_DIR\n", argv[0]);
        return 2;
    }
    Run r(argv[1], argv[2]);
    const bool ok = r.answer("Press ENTER to BEGIN", "\x1b[21~", false) &&  // F10: help
                    r.answer("Press ENTER to continue", "\r") && r.answer("Choose number", "5\r") &&
                    r.read_passage() && r.answer("Choose number", "1\r") && r.read_passage() &&
                    r.answer("Choose number", "\r") && r.answer("Choose number", "\r") &&
                    r.answer("Choose number", "\r") && r.answer("Press ENTER to BEGIN", "\x1bOQ", false) &&  // F2
                    r.finish();
    if (!ok) return 1;
    bench::title("Figure 6: peak resident memory over the scripted session (real program)");
    std::printf("%-40s %8ld kB\n", "VmHWM, last seen in /proc before the end", r.hwm_kb());
    std::printf("%-40s %8ld kB\n", "ru_maxrss at the end (wait4)", r.maxrss_kb());
    std::printf("%-40s %8lld kB\n", "largest Rss seen (smaps_rollup)", static_cast<long long>(r.most().rss_kb));
    std::printf("%-40s %8lld kB\n", "largest Pss seen: shared pages by share", static_cast<long long>(r.most().pss_kb));
    std::printf("%-40s %8lld kB\n", "largest anonymous memory (heap, stack)", static_cast<long long>(r.most().anon_kb));
    std::printf("resident at the largest Rss, by mapping:\n");
    std::vector<std::pair<long, std::string>> rows;
    for (const auto& [name, kb] : r.peak_mappings()) rows.emplace_back(kb, name);
    std::sort(rows.rbegin(), rows.rend());
    for (const auto& [kb, name] : rows)
        if (kb > 0) std::printf("  %-38s %8ld kB\n", name.c_str(), kb);
    const long peak = std::max(r.hwm_kb(), r.maxrss_kb());
    char text[80];
    std::snprintf(text, sizeof text, "peak RSS under 4 MiB (%.2f MiB)", double(peak) / 1024.0);
    bench::goal(text, peak < 4096);
    return 0;
}
