#include "console/tty.h"

#include "console/console.h"
#include "console/device_attributes.h"
#include "console/utf8_probe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>
#include <string>

#include "console/clock.h"
#include "console/console.h"
#include "support/case_name.h"

namespace console {
namespace {

// A terminal that fills every blank it makes in the current background.
TerminalProfile erasing_profile() {
    TerminalProfile p;
    p.erase_in_colour = p.insert_in_colour = p.scroll_in_colour = true;
    return p;
}

// Guards every wait on the child, so that a fault fails the test instead of hanging it.
constexpr int guard_ms = 10000;

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, guard_ms) > 0;
}

// One byte both ways between the test and the program under test.
void send_byte(int fd, char c) { ASSERT_EQ(::write(fd, &c, 1), 1); }
char take_byte(int fd) {
    char c = 0;
    if (!readable(fd) || ::read(fd, &c, 1) != 1) return 0;
    return c;
}

// A program with the pseudo-terminal as its controlling terminal, in the foreground
// process group of its own session. A session leader stays in between, so the
// group is not orphaned (a stop signal works) and it reports what becomes of it.
class PtyChild {
public:
    struct Event {
        char kind;  // 'S' stopped, 'C' continued, 'E' exited (value: status), 'K' killed (value: signal)
        int value;
    };

    // body runs in the program's process with note (to the test) and order (from it)
    // descriptors, and ends it with _exit.
    PtyChild(winsize size, const std::function<void(int note, int order)>& body) {
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        ::tcgetattr(master, &original);
        int notes[2], orders[2], events[2];
        if (::pipe(notes) || ::pipe(orders) || ::pipe(events)) return;
        middle_ = ::fork();
        if (middle_ == 0) {
            ::close(master);
            ::close(notes[0]);
            ::close(orders[1]);
            ::close(events[0]);
            ::signal(SIGHUP, SIG_IGN);
            ::signal(SIGTTOU, SIG_IGN);
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            int go[2];
            if (::pipe(go) != 0) ::_exit(101);
            pid_t program = ::fork();
            if (program == 0) {
                ::close(events[1]);
                ::close(go[1]);
                ::setpgid(0, 0);
                char c;
                if (::read(go[0], &c, 1) != 1) ::_exit(102);
                ::close(go[0]);
                ::close(slave);
                ::signal(SIGHUP, SIG_DFL);
                ::signal(SIGTTOU, SIG_DFL);
                ::prctl(PR_SET_DUMPABLE, 0);  // no core file from the SIGQUIT case
                body(notes[1], orders[0]);
                ::_exit(103);
            }
            ::setpgid(program, program);
            ::tcsetpgrp(slave, program);
            if (::write(go[1], "g", 1) != 1) ::_exit(104);
            Event first{'P', program};
            if (::write(events[1], &first, sizeof first) != sizeof first) ::_exit(105);
            for (;;) {
                int status = 0;
                if (::waitpid(program, &status, WUNTRACED | WCONTINUED) != program) ::_exit(106);
                Event e{};
                if (WIFSTOPPED(status)) e = {'S', WSTOPSIG(status)};
                if (WIFCONTINUED(status)) e = {'C', 0};
                if (WIFEXITED(status)) e = {'E', WEXITSTATUS(status)};
                if (WIFSIGNALED(status)) e = {'K', WTERMSIG(status)};
                if (::write(events[1], &e, sizeof e) != sizeof e) ::_exit(107);
                if (e.kind == 'E' || e.kind == 'K') ::_exit(0);
            }
        }
        ::close(slave);
        ::close(notes[1]);
        ::close(orders[0]);
        ::close(events[1]);
        note_fd = notes[0];
        order_fd = orders[1];
        events_fd_ = events[0];
        Event first = event();
        if (first.kind == 'P') pid = first.value;
    }

    ~PtyChild() {
        if (pid > 0 && !ended_) ::kill(pid, SIGKILL);
        if (middle_ > 0) ::waitpid(middle_, nullptr, 0);
        for (int fd : {master, note_fd, order_fd, events_fd_})
            if (fd >= 0) ::close(fd);
    }

    Event event() {
        Event e{'?', 0};
        if (!readable(events_fd_) || ::read(events_fd_, &e, sizeof e) != sizeof e) return {'?', 0};
        if (e.kind == 'E' || e.kind == 'K') ended_ = true;
        return e;
    }

    // Reads the terminal's output until it holds `text` (or nothing more comes).
    bool output_has(const std::string& text) {
        while (output.find(text) == std::string::npos) {
            if (!readable(master)) return false;
            char buf[512];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return false;
            output.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    termios modes() const {
        termios t{};
        ::tcgetattr(master, &t);
        return t;
    }

    int master = -1;
    int note_fd = -1;
    int order_fd = -1;
    pid_t pid = -1;
    termios original{};
    std::string output;

private:
    pid_t middle_ = -1;
    int events_fd_ = -1;
    bool ended_ = false;
};

void note(int fd, char c) {
    if (::write(fd, &c, 1) != 1) ::_exit(110);
}
void await(int fd) {
    char c;
    if (::read(fd, &c, 1) != 1) ::_exit(111);
}

std::unique_ptr<Tty> open_or_die(int note_fd) {
    auto tty = Tty::open();
    if (!tty) {
        note(note_fd, 'F');
        ::_exit(112);
    }
    tty->set_finish_bytes("<finish>");
    return tty;
}

bool is_raw(const termios& t) {
    return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_iflag & (ICRNL | IXON)) &&
           !(t.c_oflag & OPOST) && t.c_cc[VMIN] == 0 && t.c_cc[VTIME] == 0;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

constexpr winsize normal_size{25, 80, 0, 0};

// Waits for input, then sends back what came.
void echo_body(int note_fd, int order_fd) {
    auto tty = open_or_die(note_fd);
    static std::atomic<bool> attention{false};
    tty->set_attention_flag(&attention);
    note(note_fd, 'O');
    // Not polling the terminal: only the kernel's input signal can end this.
    while (!attention.load()) tty->wait(std::nullopt, false);
    std::string got;
    char buf[64];
    while (got.size() < 4 && !tty->gone()) {
        tty->wait(std::nullopt, true);
        got.append(buf, tty->read_available(buf, sizeof buf));
    }
    tty->write("got:" + got);
    await(order_fd);
    tty->restore();
    tty->restore();
    note(note_fd, 'R');
    await(order_fd);
    ::_exit(0);
}

TEST(Tty, RawModeForInputAndOutputThenRestored) {
    PtyChild child(normal_size, echo_body);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(is_raw(child.original) == false);
    ASSERT_EQ(take_byte(child.note_fd), 'O');
    EXPECT_TRUE(is_raw(child.modes()));

    // Bytes pass untranslated both ways: CR stays CR, Ctrl+C is a byte, not a signal.
    ASSERT_EQ(::write(child.master, "a\x03" "b\r", 4), 4);
    EXPECT_TRUE(child.output_has("got:a\x03" "b\r"));

    send_byte(child.order_fd, 'r');
    ASSERT_EQ(take_byte(child.note_fd), 'R');
    EXPECT_TRUE(same_modes(child.modes(), child.original));
    EXPECT_TRUE(child.output_has("<finish>"));
    EXPECT_EQ(child.output.find("<finish>"), child.output.rfind("<finish>"));  // restore is idempotent
    send_byte(child.order_fd, 'x');
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 0);
}

// Waits forever; reports each repaint request.
void idle_body(int note_fd, int) {
    auto tty = open_or_die(note_fd);
    note(note_fd, 'O');
    for (;;) {
        tty->wait(std::nullopt, false);
        if (tty->take_repaint_request()) note(note_fd, 'P');
    }
}

TEST(Tty, EndingSignalsRestoreTheTerminalAndStillEndTheProgram) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child(normal_size, idle_body);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(take_byte(child.note_fd), 'O');
        ::kill(child.pid, sig);
        PtyChild::Event end = child.event();
        EXPECT_EQ(end.kind, 'K');
        EXPECT_EQ(end.value, sig);
        EXPECT_TRUE(same_modes(child.modes(), child.original));
        EXPECT_TRUE(child.output_has("<finish>"));
    }
}

// A console made on the terminal and destroyed; then every signal that sets the attention
// flag. The flag lived in the console, so the sanitizers catch a terminal that still points
// at it.
void console_gone_body(int note_fd, int order_fd) {
    auto tty = open_or_die(note_fd);
    SystemClock clock;
    auto con = std::make_unique<Console>(*tty, clock);
    con.reset();
    note(note_fd, 'O');
    await(order_fd);  // input arrived meanwhile: SIGIO
    ::raise(SIGWINCH);
    ::raise(SIGCONT);
    tty->restore();
    ::_exit(0);
}

TEST(Tty, SignalsAfterTheConsoleIsGoneTouchNothingOfIt) {
    PtyChild child(normal_size, console_gone_body);
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'O');
    ASSERT_EQ(::write(child.master, "x", 1), 1);
    send_byte(child.order_fd, 'g');
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 0);
}

// Input's signal left pending while restore() holds the signals, as when a key comes
// just as the program ends: it must not end the program once the old actions are back.
void pending_input_body(int note_fd, int) {
    auto tty = open_or_die(note_fd);
    sigset_t input;
    sigemptyset(&input);
    sigaddset(&input, SIGIO);
    ::sigprocmask(SIG_BLOCK, &input, nullptr);
    ::raise(SIGIO);
    tty->restore();
    ::sigprocmask(SIG_UNBLOCK, &input, nullptr);
    note(note_fd, 'R');
    ::_exit(0);
}

TEST(Tty, InputPendingAtRestoreDoesNotEndTheProgram) {
    PtyChild child(normal_size, pending_input_body);
    ASSERT_GT(child.pid, 0);
    EXPECT_EQ(take_byte(child.note_fd), 'R');
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 0);
    EXPECT_TRUE(same_modes(child.modes(), child.original));
}

TEST(Tty, StopRestoresAndContinueReentersRawModeAndAsksForARepaint) {
    PtyChild child(normal_size, idle_body);
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'O');

    ::kill(child.pid, SIGTSTP);
    EXPECT_EQ(child.event().kind, 'S');
    EXPECT_TRUE(same_modes(child.modes(), child.original));
    EXPECT_TRUE(child.output_has("<finish>"));

    ::kill(child.pid, SIGCONT);
    EXPECT_EQ(child.event().kind, 'C');
    EXPECT_EQ(take_byte(child.note_fd), 'P');
    EXPECT_TRUE(is_raw(child.modes()));

    // A resize asks for a repaint too.
    winsize bigger{30, 100, 0, 0};
    ::ioctl(child.master, TIOCSWINSZ, &bigger);
    EXPECT_EQ(take_byte(child.note_fd), 'P');

    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(child.event().kind, 'K');
}

TEST(Tty, SmallTerminalIsAskedToGrowAndToShrinkBackAtTheEnd) {
    for (bool obeyed : {true, false}) {
        SCOPED_TRACE(obeyed ? "the terminal grew" : "the terminal ignored the request");
        PtyChild child(winsize{20, 70, 0, 0}, [](int note_fd, int order_fd) {
            auto tty = open_or_die(note_fd);
            TermSize size = tty->size();
            tty->request_size(25, 80);
            tty->request_size(25, 80);
            note(note_fd, size.rows == 20 && size.cols == 70 ? 'O' : 'Z');
            await(order_fd);
            tty->restore();
            ::_exit(0);
        });
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(take_byte(child.note_fd), 'O');
        EXPECT_TRUE(child.output_has("\x1b[8;25;80t"));
        if (obeyed) {
            winsize grown{25, 80, 0, 0};
            ::ioctl(child.master, TIOCSWINSZ, &grown);
        }
        send_byte(child.order_fd, 'x');
        EXPECT_EQ(child.event().kind, 'E');
        EXPECT_EQ(child.output_has("<finish>\x1b[8;20;70t"), obeyed);
        EXPECT_NE(child.output.find("<finish>"), std::string::npos);
        EXPECT_EQ(child.output.find("\x1b[8;25;80t"), child.output.rfind("\x1b[8;25;80t"));  // once
    }
}

// Opens the terminal once the test has typed what comes before, tells whether it decodes
// UTF-8, and sends back every key up to a full stop.
void start_up_body(int note_fd, int order_fd) {
    await(order_fd);
    auto tty = open_or_die(note_fd);
    const std::optional<bool> utf8 = tty->decodes_utf8();
    note(note_fd, !utf8 ? '?' : *utf8 ? 'U' : 'N');
    note(note_fd, tty->edits_columns() ? 'C' : 'c');
    std::string got;
    char buf[64];
    while (got.find('.') == std::string::npos && !tty->gone()) {
        tty->wait(std::nullopt, true);
        got.append(buf, tty->read_available(buf, sizeof buf));
    }
    tty->write("keys:" + got);
    await(order_fd);
    ::_exit(0);
}

struct StartCase {
    const char* what;
    std::string before;  // typed while the terminal is still in its old mode
    std::string echo;    // what the old mode echoes of it
    std::string answer;  // the terminal's answer to the probe, keys around it; none: silent
    char utf8;           // what the probe found: 'U', 'N' or '?'
    std::string keys;    // what the program reads, up to the full stop the test adds
    bool icrnl = true;   // the old mode turns CR into LF
    char columns = 'c';  // whether it edits columns: 'C' or 'c'
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, KeysTypedEarlyAreKeptAndTheTerminalSaysWhetherItDecodesUtf8) {
    const StartCase& c = GetParam();
    PtyChild child(normal_size, start_up_body);
    ASSERT_GT(child.pid, 0);
    if (!c.icrnl) {
        termios t = child.modes();
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        ASSERT_EQ(::tcsetattr(child.master, TCSANOW, &t), 0);
    }
    auto type = [&](const std::string& bytes) {
        return ::write(child.master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    };
    ASSERT_TRUE(type(c.before));
    // The echo shows that the keys were taken in the old mode.
    ASSERT_TRUE(child.output_has(c.echo));
    send_byte(child.order_fd, 'g');
    ASSERT_TRUE(child.output_has("\x1b[c\x1b[?25l\x1b[2H\xc3\xa9\x1b[6n")) << c.what;
    ASSERT_TRUE(type(c.answer));
    EXPECT_EQ(take_byte(child.note_fd), c.utf8) << c.what;
    EXPECT_EQ(take_byte(child.note_fd), c.columns) << c.what;
    // A slow terminal may still answer late, both questions: neither answer is a key.
    const std::string rest = c.answer.empty() ? "\x1b[?64;1;2;21c\x1b[2;2R." : ".";
    ASSERT_TRUE(type(rest));
    EXPECT_TRUE(child.output_has("keys:" + c.keys + ".")) << c.what;
    send_byte(child.order_fd, 'x');
    EXPECT_EQ(child.event().kind, 'E');
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUp,
    ::testing::Values(StartCase{"Enter typed before raw mode is Enter", "5\r", "5\r\n", "\x1b[2;2R", 'U', "5\r"},
                      StartCase{"a line not yet ended is kept", "ab", "ab", "\x1b[2;2R", 'U', "ab"},
                      StartCase{"two columns: not UTF-8; keys around the answer kept", "", "", "x\x1b[2;3Ry", 'N', "xy"},
                      StartCase{"a modified F3 is no answer", "", "", "\x1b[1;2R\x1b[2;2R", 'U', "\x1b[1;2R"},
                      StartCase{"no answer", "", "", "", '?', ""},
                      StartCase{"without CR to LF, both stay as typed", "a\r\n", "a^M\r\n", "\x1b[2;2R", 'U',
                                "a\r\n", false},
                      StartCase{"device attributes with column editing, keys around them kept", "", "",
                                "x\x1b[?64;1;2;6;21;22cy\x1b[2;2Rz", 'U', "xyz", true, 'C'},
                      StartCase{"device attributes without it", "", "", "\x1b[?65;1;9c\x1b[2;2R", 'U', "", true, 'c'}),
    sim::NamedBy<&StartCase::what>{});

// More than a terminal's buffers hold, with sequences all through it.
std::string much_output() {
    std::string out;
    while (out.size() < 1'000'000) out += "\x1b[1;1Hline of text ";
    return out;
}

// What the program wrote after its start-up question to the terminal.
std::string after_probe(const std::string& output) {
    const std::string start = std::string(device_attributes::question()) + std::string(utf8_probe::question()) +
                              std::string(utf8_probe::clean_up());
    return output.starts_with(start) ? output.substr(start.size()) : output;
}

// Reads the terminal until it has ended with the program.
void read_to_end(PtyChild& child) {
    char buf[65536];
    for (;;) {
        if (!readable(child.master)) return;
        ssize_t n = ::read(child.master, buf, sizeof buf);
        if (n <= 0) return;
        child.output.append(buf, static_cast<size_t>(n));
    }
}

TEST(Tty, WritingNeverWaitsForTheTerminalAndKeysStillCome) {
    PtyChild child(normal_size, [](int note_fd, int order_fd) {
        auto tty = open_or_die(note_fd);
        tty->write(much_output());
        note(note_fd, tty->output_pending() ? 'W' : 'w');
        std::string got;
        char buf[16];
        while (got.empty() && !tty->gone()) {
            tty->wait(std::nullopt, true);
            got.append(buf, tty->read_available(buf, sizeof buf));
        }
        note(note_fd, got == "k" && tty->output_pending() ? 'K' : 'k');
        await(order_fd);  // the test reads from here on
        tty->drain(std::numeric_limits<int64_t>::max());
        tty->write("<last>");
        tty->restore();
        ::_exit(tty->output_pending() ? 9 : 0);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'W');
    send_byte(child.master, 'k');
    ASSERT_EQ(take_byte(child.note_fd), 'K');
    send_byte(child.order_fd, 'r');
    read_to_end(child);
    EXPECT_TRUE(after_probe(child.output) == much_output() + "<last><finish>");
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 0);
}

// A large frame is followed by a status request; until the terminal answers, it is behind.
// The answer never reaches the program as input, also when it comes in pieces, as over a
// slow link; the first bytes of one that never comes are typed after all (Esc here).
TEST(Tty, AFrameCountsAsShownOnceTheTerminalAnswers) {
    struct Case {
        std::vector<std::string> pieces;  // written apart, 30 ms between them
        std::string typed;                // what the program reads as keys
        bool shown;                       // the answer came
    };
    const Case cases[] = {
        {{"k\x1b[0nq"}, "kq", true},
        {{"k\x1b", "[0", "nq"}, "kq", true},
        {{"k\x1b[", "0", "n", "q"}, "kq", true},
        {{"k\x1b"}, "k\x1b", false},
        {{"\x1b[A"}, "\x1b[A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        PtyChild child(normal_size, [&](int note_fd, int order_fd) {
            auto tty = open_or_die(note_fd);
            tty->write(std::string(600, 'f'));
            tty->end_frame();
            note(note_fd, tty->output_pending() ? 'B' : 'b');
            std::string got;
            char buf[16];
            while (got.size() < c.typed.size() && !tty->gone()) {
                tty->wait(std::nullopt, true);
                got.append(buf, tty->read_available(buf, sizeof buf));
            }
            note(note_fd, got == c.typed && tty->output_pending() != c.shown ? 'A' : 'a');
            await(order_fd);
            ::_exit(0);
        });
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(take_byte(child.note_fd), 'B');
        EXPECT_TRUE(child.output_has(std::string(600, 'f') + "\x1b[5n"));
        for (const std::string& piece : c.pieces) {
            ASSERT_EQ(::write(child.master, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
            ::usleep(30'000);
        }
        EXPECT_EQ(take_byte(child.note_fd), 'A');
        send_byte(child.order_fd, 'x');
        EXPECT_EQ(child.event().kind, 'E');
    }
}

// A late answer tells how long the link takes: a link that kept up takes nothing, one that
// took long for a frame takes about as long for as many bytes again. A small frame answered
// at once leaves a slow link slow: its bytes may have gone over in one piece.
TEST(Tty, ALateAnswerTellsTheLinksRate) {
    PtyChild child(normal_size, [](int note_fd, int order_fd) {
        auto tty = open_or_die(note_fd);
        auto frame = [&](char c, size_t n) {
            tty->write(std::string(n, c));
            tty->end_frame();
            char buf[16];
            while (tty->output_pending() && !tty->gone()) {
                tty->wait(std::nullopt, true);
                tty->read_available(buf, sizeof buf);
            }
        };
        const bool none_before = tty->link_ns(1000) == 0;
        frame('f', 600);
        // The answer came at least 100 ms after the request.
        const int64_t per_frame = tty->link_ns(600);
        note(note_fd, none_before && per_frame >= 100'000'000 && tty->link_ns(1200) > per_frame ? 'R' : 'r');
        await(order_fd);
        frame('s', 50);
        note(note_fd, tty->link_ns(600) == per_frame ? 'S' : 's');
        await(order_fd);
        ::_exit(0);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.output_has(std::string(600, 'f') + "\x1b[5n"));
    ::usleep(100'000);
    ASSERT_EQ(::write(child.master, "\x1b[0n", 4), 4);
    EXPECT_EQ(take_byte(child.note_fd), 'R');
    send_byte(child.order_fd, 'x');
    ASSERT_TRUE(child.output_has(std::string(50, 's') + "\x1b[5n"));
    ASSERT_EQ(::write(child.master, "\x1b[0n", 4), 4);
    EXPECT_EQ(take_byte(child.note_fd), 'S');
    send_byte(child.order_fd, 'x');
    EXPECT_EQ(child.event().kind, 'E');
}

// Ending while a status answer is on its way: the answer is awaited, so that it never
// reaches the shell as typed text.
TEST(Tty, RestoreTakesTheAnswerStillOnItsWay) {
    PtyChild child(normal_size, [](int note_fd, int order_fd) {
        auto tty = open_or_die(note_fd);
        tty->write(std::string(600, 'f'));
        tty->end_frame();
        note(note_fd, 'W');
        tty->restore();
        note(note_fd, 'R');
        await(order_fd);
        ::_exit(0);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'W');
    ASSERT_TRUE(child.output_has("\x1b[5n"));
    ASSERT_EQ(::write(child.master, "\x1b[0n", 4), 4);
    ASSERT_EQ(take_byte(child.note_fd), 'R');
    EXPECT_TRUE(same_modes(child.modes(), child.original));
    const int slave = ::open(::ptsname(child.master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    int unread = -1;
    ASSERT_EQ(::ioctl(slave, FIONREAD, &unread), 0);
    EXPECT_EQ(unread, 0) << "the answer was left for the shell";
    ::close(slave);
    send_byte(child.order_fd, 'x');
    EXPECT_EQ(child.event().kind, 'E');
}

TEST(Tty, EndingWhileBehindCancelsTheCutSequenceBeforeRestoring) {
    PtyChild child(normal_size, [](int note_fd, int) {
        auto tty = open_or_die(note_fd);
        tty->write(much_output());
        note(note_fd, tty->output_pending() ? 'W' : 'w');
        for (;;) tty->wait(std::nullopt, true);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'W');
    ::kill(child.pid, SIGTERM);
    read_to_end(child);
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'K');
    EXPECT_TRUE(same_modes(child.modes(), child.original));
    // What got out is a start of the output, then CAN, which ends a cut sequence, then
    // the restoring bytes.
    const std::string tail = "\x18<finish>";
    ASSERT_TRUE(child.output.ends_with(tail)) << child.output.substr(child.output.size() - 40);
    const std::string output = after_probe(child.output);
    const std::string sent = output.substr(0, output.size() - tail.size());
    EXPECT_LT(sent.size(), much_output().size());
    EXPECT_TRUE(much_output().starts_with(sent));
}

// The real terminal with a random delay before each of its calls, as a loaded machine
// would preempt the program at any point: between working out a deadline and sleeping
// on it, or between a look at the input and the sleep.
class Preempted : public Terminal {
public:
    Preempted(Terminal& inner, uint64_t seed) : inner_(inner), rng_(seed) {}
    void write(std::string_view bytes) override { delay(), inner_.write(bytes); }
    bool output_pending() override { return delay(), inner_.output_pending(); }
    size_t read_available(char* buf, size_t cap) override { return delay(), inner_.read_available(buf, cap); }
    void wait(std::optional<int64_t> deadline_ns, bool want_input) override {
        delay();
        inner_.wait(deadline_ns, want_input);
    }
    TermSize size() override { return inner_.size(); }
    void set_attention_flag(std::atomic<bool>* flag) override { inner_.set_attention_flag(flag); }
    bool take_repaint_request() override { return inner_.take_repaint_request(); }
    bool gone() override { return inner_.gone(); }

private:
    void delay() {
        if (rng_() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng_() % 3000));
    }
    Terminal& inner_;
    std::mt19937_64 rng_;
};

// Window openings and pauses on the real terminal and clock, with CPU load, preemption,
// signals and a reader that stops now and then. No key is ever typed, so a wake-up that
// gets lost leaves the program asleep, and the guard fails the test.
TEST(Tty, WindowOpeningsAndPausesUnderLoadNeverStall) {
    constexpr uint64_t seed = 20261224;
    PtyChild child(normal_size, [](int note_fd, int) {
        auto tty = open_or_die(note_fd);
        SystemClock clock;
        Preempted terminal(*tty, seed);
        std::atomic<bool> done{false};
        std::vector<std::thread> load;
        {
            // The program has one thread: the signals go to it alone.
            sigset_t all, old;
            sigfillset(&all);
            ::pthread_sigmask(SIG_BLOCK, &all, &old);
            for (int i = 0; i < 2; ++i)
                load.emplace_back([&done] {
                    volatile uint64_t x = 0;
                    while (!done.load()) x = x + 1;
                });
            ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
        {
            Console con(terminal, clock, erasing_profile());
            std::mt19937_64 rng(seed + 1);
            for (int i = 0; i < 60; ++i) {
                WindowParams w;
                w.left = static_cast<int16_t>(1 + rng() % 40);
                w.top = static_cast<int16_t>(1 + rng() % 12);
                w.right = static_cast<int16_t>(w.left + 6 + rng() % 30);
                w.bottom = static_cast<int16_t>(w.top + 3 + rng() % 10);
                w.frame_style = static_cast<int16_t>(1 + rng() % 4);
                w.explode_flags = 1;
                w.foreground = 14;
                w.background = static_cast<int16_t>(rng() % 8);
                con.clear_screen();
                con.draw_framed_window(w);
                if (i % 30 == 29) con.pause_seconds(1);
            }
            con.finish_output();
        }
        done.store(true);
        for (auto& t : load) t.join();
        note(note_fd, 'D');
        tty->restore();
        ::_exit(0);
    });
    ASSERT_GT(child.pid, 0);
    std::mt19937_64 rng(seed + 2);
    bool finished = false;
    for (int round = 0; !finished && round < 4000; ++round) {
        pollfd fds[2] = {{child.note_fd, POLLIN, 0}, {child.master, POLLIN, 0}};
        if (::poll(fds, 2, 10) < 0) continue;
        if (fds[0].revents & POLLIN) finished = take_byte(child.note_fd) == 'D';
        const int pick = static_cast<int>(rng() % 100);
        if (pick < 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 60));  // stops reading
        } else if (fds[1].revents & POLLIN) {
            char buf[4096];
            ssize_t n = ::read(child.master, buf, 1 + rng() % sizeof buf);
            if (n > 0) child.output.append(buf, static_cast<size_t>(n));
        }
        if (pick >= 95) ::kill(child.pid, SIGIO);
        if (pick == 94) {
            winsize other = rng() % 2 ? winsize{26, 81, 0, 0} : normal_size;
            ::ioctl(child.master, TIOCSWINSZ, &other);
        }
    }
    // A guard, not a measure: the run needs a few hundred rounds, and a stalled program
    // makes every round a 10 ms poll that finds nothing.
    ASSERT_TRUE(finished) << "the program stopped before its last window";
    read_to_end(child);
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 0);
}

TEST(Tty, HangupMakesTheTerminalGone) {
    PtyChild child(normal_size, [](int note_fd, int) {
        ::signal(SIGHUP, SIG_IGN);  // so that only the terminal can tell
        auto tty = open_or_die(note_fd);
        note(note_fd, 'O');
        char buf[16];
        while (!tty->gone()) {
            tty->wait(std::nullopt, true);
            tty->read_available(buf, sizeof buf);
        }
        tty->write("after the end");  // dropped, without blocking or dying of SIGPIPE
        ::_exit(7);
    });
    ASSERT_GT(child.pid, 0);
    ASSERT_EQ(take_byte(child.note_fd), 'O');
    ::close(child.master);
    child.master = -1;
    PtyChild::Event end = child.event();
    EXPECT_EQ(end.kind, 'E');
    EXPECT_EQ(end.value, 7);
}

}  // namespace
}  // namespace console
