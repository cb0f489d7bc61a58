// The program inside tmux, tmux's client behind a link of some latency and rate, libvterm at
// the far end: program -> tmux -> relay -> terminal. A fixed key session reaches every screen
// the same as over a fast link (so each key acted exactly once and nothing was typed that
// the user did not type), and after every way of ending nothing is left for the shell.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/relay.h"
#include "support/temp_dir.h"

namespace {

const std::string data_dir = std::string(TOLVANES_SOURCE_DIR) + "/data";

struct Link {
    const char* name;
    int latency_ms;
    double rate;  // bytes a second
};

constexpr Link fast{"fast", 0, 1e9};

// tmux with a server of its own, in the far end's pseudo-terminal; its one pane runs the
// program and then a shell's read of whatever input is left, shown in hex.
class TmuxRun {
public:
    explicit TmuxRun(const Link& link) : dir_("link") {
        socket_ = "link-" + std::to_string(::getpid());
        const std::string pane =
            "cd '" + data_dir + "' && \"$0\"; stty raw -echo min 0 time 10; printf 'LEFT=%s.' \"$(dd bs=1 count=64 "
            "2>/dev/null | od -An -tx1 | tr -d ' \\n')\"; sleep 30";
        const std::string pane_command = "sh -c '" + escaped(pane) + "' " TOLVANES_BINARY;
        std::vector<std::string> argv = {"tmux", "-L", socket_, "-f", "/dev/null", "start-server", ";",
                                         "set-option", "-g", "status", "off", ";", "new-session", pane_command};
        std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8",
                                        "HOME=" + dir_.str(), "TMUX_TMPDIR=" + dir_.str()};
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
        std::vector<char*> args, envp;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        winsize ws{25, 80, 0, 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execvpe(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        relay_ = std::make_unique<far_end::Relay>(master_);
        relay_->rate = link.rate;
        relay_->latency_ms = link.latency_ms;
    }
    ~TmuxRun() {
        (void)std::system(("TMUX_TMPDIR='" + dir_.str() + "' tmux -L " + socket_ + " kill-server 2>/dev/null").c_str());
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }

    far_end::Relay& relay() { return *relay_; }

    bool wait_for(const std::string& text, int timeout_ms = 40000) {
        return relay_->until([&] { return relay_->text().find(text) != std::string::npos; }, timeout_ms) >= 0;
    }
    bool wait_shows(const std::string& screen, int timeout_ms = 40000) {
        return relay_->until([&] { return relay_->text() == screen; }, timeout_ms) >= 0;
    }
    // Carries the link for that long, whatever comes.
    void pump(int ms) { relay_->until([] { return false; }, ms); }
    std::string dump() const {
        std::string out;
        for (int r = 1; r <= 25; ++r) out += relay_->row(r) + "\n";
        return out;
    }

    // The program: the child of the pane's shell.
    pid_t program() {
        const std::string cmd = "TMUX_TMPDIR='" + dir_.str() + "' tmux -L " + socket_ + " list-panes -F '#{pane_pid}'";
        pid_t shell = -1;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%d", &shell) != 1) shell = -1;
            ::pclose(p);
        }
        if (shell <= 0) return -1;
        std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
        pid_t pid = -1;
        in >> pid;
        return pid;
    }

private:
    static std::string escaped(const std::string& s) {
        std::string out;
        for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
    }

    sim::TempDir dir_;
    std::string socket_;
    pid_t pid_ = -1;
    int master_ = -1;
    std::unique_ptr<far_end::Relay> relay_;
};

bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A key session: each step a key and a text the screen it leads to holds once drawn, and
// the way it ends (0: F2 at the title, else the signal sent to the program).
struct Step {
    const char* what;
    std::string keys;
    const char* shows;
};

struct Session {
    const char* name;
    std::vector<Step> steps;
    int ending;
};

const Session sessions[] = {
    {"help_and_menu_pages",
     {
         {"title", "", "Press ENTER to BEGIN..."},
         {"F10: help on the title", "\x1b[21~", "Press ENTER to continue..."},
         {"menu page 1", "\r", "Page 1"},
         {"menu page 2", "\r", "Page 2"},
         {"menu page 3", "\r", "Page 3"},
         {"back to the title", "\r", "Press ENTER to BEGIN..."},
     },
     0},
    {"entry_and_paging",
     {
         {"title", "", "Press ENTER to BEGIN..."},
         {"menu page 1", "\r", "Page 1"},
         {"5 typed", "5", "Page 2 ... 5 "},  // once: no second 5 after it
         {"entry 5, page 1", "\r", "Press F1 for MENU or ENTER for Page 2"},
         {"entry 5, page 2", "\r", "Press F1 for MENU or ENTER for Page 3"},
         {"F1: back to the menu", "\x1bOP", "Choose number"},
     },
     SIGTERM},
};

// Each screen of the session as the fast link shows it, once everything arrived.
std::vector<std::string> fast_screens(const Session& session) {
    std::vector<std::string> screens;
    TmuxRun run(fast);
    for (const Step& s : session.steps) {
        if (!s.keys.empty()) run.relay().type(s.keys);
        if (!run.wait_for(s.shows, 15000)) {
            ADD_FAILURE() << "fast link, " << s.what << ": never showed\n" << run.dump();
            return {};
        }
        // Prompts blink, then go steady; the text stays. What may still come, comes.
        run.pump(400);
        screens.push_back(run.relay().text());
    }
    return screens;
}

struct Case {
    const Session* session;
    Link link;
};

class BehindALink : public ::testing::TestWithParam<Case> {};

TEST_P(BehindALink, EachScreenAsOnAFastLinkAndNothingLeftForTheShell) {
    if (!tmux_installed()) GTEST_SKIP() << "no tmux";
    const Session& session = *GetParam().session;
    const Link& link = GetParam().link;
    const std::vector<std::string> want = fast_screens(session);
    ASSERT_EQ(want.size(), session.steps.size());
    TmuxRun run(link);
    for (size_t i = 0; i < session.steps.size(); ++i) {
        const Step& s = session.steps[i];
        if (!s.keys.empty()) run.relay().type(s.keys);
        // A key lost, taken twice or typed by no one leaves another screen.
        ASSERT_TRUE(run.wait_shows(want[i])) << s.what << "\n" << run.dump();
    }
    // Nothing more comes of the keys.
    run.pump(2 * link.latency_ms + 500);
    EXPECT_EQ(run.relay().text(), want.back()) << run.dump();
    if (session.ending == 0) {
        run.relay().type("\x1bOQ");  // F2
    } else {
        const pid_t program = run.program();
        ASSERT_GT(program, 0);
        ::kill(program, session.ending);
    }
    ASSERT_TRUE(run.wait_for("LEFT=")) << run.dump();
    run.pump(2 * link.latency_ms + 300);
    EXPECT_NE(run.relay().text().find("LEFT=."), std::string::npos) << "left for the shell\n" << run.dump();
}

const Link links[] = {
    {"300ms_960_Bps", 300, 960},
    {"300ms_9600_Bps", 300, 9600},
    {"800ms_960_Bps", 800, 960},
    {"800ms_9600_Bps", 800, 9600},
};

std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (const Session& s : sessions)
        for (const Link& l : links) v.push_back({&s, l});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Links, BehindALink, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.session->name) + "_" + i.param.link.name;
                         });

// The other ways of ending, on the slowest link: while the menu's frames are still on it.
struct Ending {
    const char* name;
    int signal;  // 0: Ctrl+C, answered at its notice
};

class EndingBehindALink : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingBehindALink, NothingIsLeftForTheShell) {
    if (!tmux_installed()) GTEST_SKIP() << "no tmux";
    const Link& link = links[2];
    TmuxRun run(link);
    ASSERT_TRUE(run.wait_for("Press ENTER to BEGIN...")) << run.dump();
    run.relay().type("\r");
    ASSERT_TRUE(run.wait_for("Page 1")) << run.dump();
    const pid_t program = run.program();
    ASSERT_GT(program, 0);
    run.relay().type("\r");  // page 2 on its way as the program ends
    run.pump(link.latency_ms + 100);
    if (GetParam().signal != 0) {
        ::kill(program, GetParam().signal);
    } else {
        run.relay().type("\x03");
        ASSERT_TRUE(run.wait_for("Hit any key")) << run.dump();
        run.pump(600);
        run.relay().type("\r");
    }
    ASSERT_TRUE(run.wait_for("LEFT=")) << run.dump();
    run.pump(2 * link.latency_ms + 300);
    EXPECT_NE(run.relay().text().find("LEFT=."), std::string::npos) << "left for the shell\n" << run.dump();
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingBehindALink,
                         ::testing::Values(Ending{"ctrl_c", 0}, Ending{"term", SIGTERM}, Ending{"hup", SIGHUP},
                                           Ending{"int", SIGINT}, Ending{"quit", SIGQUIT}),
                         [](const ::testing::TestParamInfo<Ending>& i) { return std::string(i.param.name); });

}  // namespace
