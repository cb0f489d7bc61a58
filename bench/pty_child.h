// A program started in its own pseudo-terminal of 25 x 80, read and written raw.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

int64_t now_ns();  // CLOCK_MONOTONIC

class PtyChild {
public:
    // TERM=xterm-256color and LANG=C.UTF-8, PATH and HOME kept, nothing else.
    PtyChild(const std::vector<std::string>& argv, const std::string& cwd);
    ~PtyChild();  // SIGKILL if still running
    PtyChild(const PtyChild&) = delete;
    PtyChild& operator=(const PtyChild&) = delete;

    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    int64_t started_ns() const { return started_ns_; }  // just before fork

    void send(std::string_view bytes);
    // Reads what is there, waiting up to timeout_ms for the first byte; bytes read.
    size_t read_some(int timeout_ms);
    // Reads until the output since `from` holds the text n times; false at the timeout.
    bool wait_for(std::string_view text, int timeout_ms, size_t from = 0, int n = 1);
    // Reads for ms milliseconds, so the program never blocks on a full terminal.
    void drain_for(int ms);
    const std::string& output() const { return out_; }

    // Waits for the exit (reading meanwhile); false at the timeout.
    bool wait_exit(int timeout_ms);
    const rusage& usage() const { return usage_; }  // of the ended child

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int64_t started_ns_ = 0;
    std::string out_;
    rusage usage_{};
    bool reaped_ = false;
};

// What /proc tells of a running process.
struct ProcSample {
    int64_t cpu_ns = 0;        // schedstat: time on a CPU
    int64_t cpu_ticks = 0;     // stat: utime + stime, in clock ticks
    int64_t voluntary = 0;     // status: voluntary_ctxt_switches
    int64_t involuntary = 0;   // status: nonvoluntary_ctxt_switches
    int64_t timeslices = 0;    // schedstat: times run on a CPU
    int64_t hwm_kb = 0;        // status: VmHWM
    int64_t rss_kb = 0;        // smaps_rollup: Rss, Pss and Anonymous now
    int64_t pss_kb = 0;
    int64_t anon_kb = 0;
};
ProcSample sample(pid_t pid);

}  // namespace bench
