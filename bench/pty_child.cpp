/*
 * Runs a program on its own pseudo-terminal, gathers what it prints and takes figures about a
 * process from /proc. read_some moves bytes from the terminal into out_. wait_for, drain_for and
 * wait_exit call it in loops until a deadline, and send calls it when the terminal takes no more
 * input. reaped_ ties wait_exit to the destructor, so a child already waited for is not killed or
 * waited for again.
 */
#include "pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {

// This clock does not jump when the date is set, so deadlines and differences built on it hold.
int64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

PtyChild::PtyChild(const std::vector<std::string>& args, const std::string& cwd) {
    std::vector<std::string> env_strings = {"TERM=xterm-256color", "LANG=C.UTF-8"};
    for (const char* name : {"PATH", "HOME"})
        if (const char* v = std::getenv(name)) env_strings.push_back(std::string(name) + "=" + v);
    std::vector<char*> envp, argv;
    // envp and argv hold pointers into the strings of env_strings and arg_strings, so neither
    // vector may change from here until execve.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = args;
    // A program named from here must still be found from the directory it runs in.
    if (!arg_strings.empty() && arg_strings[0].find('/') != std::string::npos)
        arg_strings[0] = std::filesystem::absolute(arg_strings[0]).string();
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    started_ns_ = now_ns();
    // The argument and environment arrays are built before the fork, which leaves the child only
    // chdir, execve and _exit to call.
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        // _exit skips the parent's exit handlers and stdio buffers, which the child holds as
        // copies. Code 126 means the directory could not be entered, 127 that the program could
        // not be started.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // read_some reads until nothing is left and send must notice a full terminal; with a blocking
    // descriptor both would hang there.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyChild::~PtyChild() {
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        // Even a killed child stays a zombie until it is waited for.
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
}

void PtyChild::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes; the rest goes round the loop again, as does a
        // write cut short by a signal.
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // The child may itself be blocked on output nobody reads, so taking its output lets it
            // get back to its input.
            read_some(10);
        } else if (n < 0 && errno != EINTR) {
            throw std::runtime_error("write to the pseudo-terminal failed");
        }
    }
}

size_t PtyChild::read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    // A timeout and a failed poll both give 0.
    if (poll(&p, 1, timeout_ms) <= 0) return 0;
    size_t total = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            out_.append(buf, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Reached when nothing is left for now, and also at the end of the output or on an error;
        // the caller sees only the count.
        break;
    }
    return total;
}

bool PtyChild::wait_for(std::string_view text, int timeout_ms, size_t from, int n) {
    const int64_t end = now_ns() + int64_t{timeout_ms} * 1'000'000;
    // A blank between words may go out as a forward move (a blinking text's blanks do).
    std::string seen;
    // looked survives the rounds, so each byte enters seen once, however many reads it takes.
    size_t looked = from;
    for (;;) {
        for (; looked < out_.size(); ++looked) {
            // With only ESC [ at the end, 2 bytes are left, so the scan stops and takes up the
            // same place once more output is in.
            if (out_[looked] == '\x1b' && out_.size() - looked < 3) break;  // the rest to come
            if (out_.compare(looked, 3, "\x1b[C") == 0) {
                seen += ' ';
                // Two here and one from the loop step over the three bytes of the sequence.
                looked += 2;
            } else {
                seen += out_[looked];
            }
        }
        int found = 0;
        // Going on from at + 1 counts overlapping matches too: "aa" is found twice in "aaa".
        for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1)) ++found;
        if (found >= n) return true;
        const int64_t left = end - now_ns();
        if (left <= 0) return false;
        // The added millisecond keeps a short remainder from becoming a poll of 0: 400,000 ns left
        // gives 1 ms. The wait can therefore end slightly past the deadline.
        read_some(static_cast<int>(left / 1'000'000) + 1);
    }
}

void PtyChild::drain_for(int ms) {
    const int64_t end = now_ns() + int64_t{ms} * 1'000'000;
    for (int64_t left = end - now_ns(); left > 0; left = end - now_ns())
        read_some(static_cast<int>(left / 1'000'000) + 1);
}

bool PtyChild::wait_exit(int timeout_ms) {
    const int64_t end = now_ns() + int64_t{timeout_ms} * 1'000'000;
    while (!reaped_) {
        int status = 0;
        // WNOHANG returns at once while the child runs; when it has ended, the same call reaps it
        // and fills usage_.
        pid_t r = wait4(pid_, &status, WNOHANG, &usage_);
        if (r == pid_) {
            reaped_ = true;
            break;
        }
        if (now_ns() >= end) return false;
        // A child stuck writing to a full terminal would never get to its exit.
        read_some(10);
    }
    return true;
}

// A file that cannot be opened leaves its figures at 0.
ProcSample sample(pid_t pid) {
    ProcSample s;
    const std::string dir = "/proc/" + std::to_string(pid);
    {
        std::ifstream in(dir + "/schedstat");
        in >> s.cpu_ns;
        int64_t wait_ns = 0;
        in >> wait_ns >> s.timeslices;
    }
    {
        std::ifstream in(dir + "/stat");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The command name stands in parentheses and may hold blanks or a ')' itself, so only the
        // last ')' ends it. From "7 (a) b) S 1" the fields start at "S", the 3rd.
        size_t close = all.rfind(')');
        if (close != std::string::npos) {
            std::istringstream fields(all.substr(close + 2));
            std::string f;
            // Fields from the state (3rd) on: utime is the 14th, stime the 15th.
            for (int i = 3; i <= 15 && fields >> f; ++i)
                if (i == 14 || i == 15) s.cpu_ticks += std::stoll(f);
        }
    }
    {
        std::ifstream in(dir + "/status");
        std::string line;
        while (std::getline(in, line)) {
            // stoll skips the blanks before the number and stops at a unit such as kB.
            auto value = [&](const char* key) { return std::stoll(line.substr(std::strlen(key))); };
            if (line.starts_with("voluntary_ctxt_switches:")) s.voluntary = value("voluntary_ctxt_switches:");
            if (line.starts_with("nonvoluntary_ctxt_switches:"))
                s.involuntary = value("nonvoluntary_ctxt_switches:");
            if (line.starts_with("VmHWM:")) s.hwm_kb = value("VmHWM:");
        }
    }
    {
        // Resident pages shared with other processes count in Pss by their share.
        std::ifstream in(dir + "/smaps_rollup");
        std::string line;
        while (std::getline(in, line)) {
            auto value = [&](const char* key) { return std::stoll(line.substr(std::strlen(key))); };
            if (line.starts_with("Rss:")) s.rss_kb = value("Rss:");
            // The colon in the key keeps out longer names such as Pss_Anon.
            if (line.starts_with("Pss:")) s.pss_kb = value("Pss:");
            if (line.starts_with("Anonymous:")) s.anon_kb = value("Anonymous:");
        }
    }
    return s;
}

}  // namespace bench
