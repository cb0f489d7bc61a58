// Figure 10: the conversation with the terminal. The real program in a pseudo-terminal whose
// far end is libvterm behind a relay that answers the program's questions as terminals do:
// all of them, none, only the device attributes, all but the status report (as st does),
// 0.4 s or 3 s late, or a byte every 40 ms. Timed: from the start to the title's key hints.
// Counted: the bytes left for the shell after each way of ending (F2 on the title, and
// SIGTERM, SIGHUP, SIGINT and SIGQUIT at menu page 1 just after a key), read by the shell
// that started the program for a second after it ended.
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pty_child.h"
#include "session.h"
#include "support/relay.h"
#include "report.h"

namespace {

using far_end::Relay;

struct Habit {
    const char* what;
    std::function<std::string(std::string_view)> answer;
    int delay_ms = 0;
    int gap_ms = 0;
};

const Habit habits[] = {
    {"answers all", {}},
    {"answers nothing", [](std::string_view) { return std::string(); }},
    {"device attributes only", [](std::string_view a) { return a.starts_with("\x1b[?") ? std::string(a) : ""; }},
    {"no status report (st)", [](std::string_view a) { return a == "\x1b[0n" ? std::string() : std::string(a); }},
    {"0.4 s late", {}, 400},
    {"3 s late", {}, 3000},
    {"a byte every 40 ms", {}, 0, 40},
};

void set_habit(Relay& relay, const Habit& h) {
    relay.rate = 1e9;
    relay.answer = h.answer;
    relay.delay_ms = h.delay_ms;
    relay.gap_ms = h.gap_ms;
}

const std::string title_hints = "Press ENTER to BEGIN...";

bool shows(Relay& relay, const std::string& text, int timeout_ms = 10000) {
    return relay.until([&] { return relay.text().find(text) != std::string::npos; }, timeout_ms) >= 0;
}

pid_t child_of(pid_t shell) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

// The bytes left for the shell after the ending, or -1 when the run went wrong.
int left_after(const char* program, const char* data, const Habit& h, int sig) {
    const std::string script =
        "\"$0\"; stty raw -echo min 0 time 10; printf 'LEFT=%s.' \"$(dd bs=1 count=64 2>/dev/null | od -An -tx1 "
        "| tr -d ' \\n')\"; sleep 5";
    bench::PtyChild child({"/bin/sh", "-c", script, program}, data);
    Relay relay(child.master());
    set_habit(relay, h);
    if (!shows(relay, title_hints)) return -1;
    if (sig == 0) {
        relay.type("\x1b[12~");  // F2
    } else {
        relay.type("\r");
        if (!shows(relay, "Choose number")) return -1;
        relay.until([] { return false; }, h.delay_ms > 1000 ? h.delay_ms + 500 : 500);
        relay.type("5");
        relay.until([] { return false; }, 100);
        ::kill(child_of(child.pid()), sig);
    }
    if (!shows(relay, "LEFT=", 20000)) return -1;
    relay.until([] { return false; }, 1500);
    const std::string text = relay.text();
    const size_t at = text.find("LEFT=") + 5;
    const size_t end = text.find('.', at);
    return end == std::string::npos ? -1 : static_cast<int>(end - at) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_conversation PROGRAM DATA\n");
        return 2;
    }
    char program[4096];
    if (!::realpath(argv[1], program)) return 2;
    bench::title("Figure 10: the conversation with the terminal (libvterm answering as terminals do)");
    std::printf("%-26s %16s\n", "terminal", "key hints at s");
    bool all_quick = true;
    for (const Habit& h : habits) {
        bench::PtyChild child({argv[1]}, argv[2]);
        Relay relay(child.master());
        set_habit(relay, h);
        const int64_t shown = relay.until([&] { return relay.text().find(title_hints) != std::string::npos; }, 10000);
        const double s = shown < 0 ? -1 : double(shown - child.started_ns()) / 1e9;
        std::printf("%-26s %16.2f\n", h.what, s);
        all_quick = all_quick && s >= 0 && s <= 1.1;
    }
    bench::goal("the title's key hints within 1.1 s of the start on each", all_quick);

    std::printf("\nbytes left for the shell after the end\n%-26s %5s %5s %5s %5s %5s\n", "terminal", "F2", "TERM",
                "HUP", "INT", "QUIT");
    bool none_left = true;
    for (const Habit& h : habits) {
        std::printf("%-26s", h.what);
        for (int sig : {0, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
            const int left = left_after(program, argv[2], h, sig);
            std::printf(" %5d", left);
            std::fflush(stdout);
            none_left = none_left && left == 0;
        }
        std::printf("\n");
    }
    bench::goal("no byte left for the shell after any ending", none_left);
    return 0;
}
