// The real program in a pseudo-terminal under faults: signals on every screen, a storm of
// resizes, the terminal going away, data files that change under a reading, a huge paste.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vterm_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 10000;  // ms; a sanitizer build on a loaded machine is slow
const std::string kDataDir = std::string(TOLVANES_SOURCE_DIR) + "/data";
constexpr uid_t kNobody = 65534;

// ---------------------------------------------------------------------------------------
// The launcher: a job-control shell in miniature. Started in the pty instead of the
// program, it saves the terminal's modes as the program will find them, starts the
// program in a process group of its own in the foreground, and ends the way it ended.
// Only so does SIGTSTP really stop the program: a process group without a parent in
// its session outside the group (the program started straight in the pty) is orphaned,
// and the kernel discards stop signals sent to it.

constexpr const char* kLaunchDir = "TOLVANES_FAULTS_LAUNCH_DIR";
constexpr const char* kLaunchProgram = "TOLVANES_FAULTS_PROGRAM";
constexpr const char* kLaunchAsNobody = "TOLVANES_FAULTS_AS_NOBODY";

void write_whole(const std::string& path, const void* data, size_t size) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) _exit(120);
    if (::write(fd, data, size) != static_cast<ssize_t>(size)) _exit(120);
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) _exit(120);
}

[[noreturn]] void launcher(const std::string& dir, const char* program) {
    termios modes{};
    if (::tcgetattr(0, &modes) != 0) _exit(121);
    write_whole(dir + "/termios", &modes, sizeof modes);
    rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);  // SIGQUIT must leave no core file in the data directory
    bool as_nobody = std::getenv(kLaunchAsNobody) != nullptr;
    for (const char* name : {kLaunchDir, kLaunchProgram, kLaunchAsNobody}) ::unsetenv(name);

    int go[2];
    if (::pipe(go) != 0) _exit(122);
    pid_t pid = ::fork();
    if (pid < 0) _exit(122);
    if (pid == 0) {
        ::close(go[1]);
        ::setpgid(0, 0);
        char c;
        while (::read(go[0], &c, 1) < 0 && errno == EINTR) {
        }
        if (as_nobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(123);
        ::execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(go[0]);
    ::setpgid(pid, pid);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(0, pid);
    std::string pid_text = std::to_string(pid);
    write_whole(dir + "/pid", pid_text.data(), pid_text.size());
    ::close(go[1]);  // the program may run now

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(sig);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 124);
}

// Before main: this test binary started as the launcher becomes it.
[[maybe_unused]] const bool kIsLauncher = [] {
    if (const char* dir = std::getenv(kLaunchDir)) launcher(dir, std::getenv(kLaunchProgram));
    return false;
}();

std::string self_path() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// ---------------------------------------------------------------------------------------
// Helpers.

// Readable by everyone, for the cases that run as nobody.
class TempDir : public sim::TempDir {
public:
    TempDir() : sim::TempDir("faults") {
        fs::permissions(path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }
    void copy_data() const { sim::TempDir::copy_data(kDataDir); }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

char process_state(pid_t pid) {
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

long vm_hwm_kb(pid_t pid) {
    std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The parameters of the last SGR sequence in the bytes ("0" for a reset), or "none".
std::string last_sgr(std::string_view bytes) {
    for (size_t at = bytes.rfind("\x1b["); at != std::string_view::npos; at = at ? bytes.rfind("\x1b[", at - 1) : std::string_view::npos) {
        size_t end = at + 2;
        while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
        if (end < bytes.size() && bytes[end] == 'm') return std::string(bytes.substr(at + 2, end - at - 2));
        if (at == 0) break;
    }
    return "none";
}

std::string termios_difference(const termios& want, const termios& got) {
    std::ostringstream out;
    auto field = [&](const char* name, unsigned long a, unsigned long b) {
        if (a != b) out << name << ": " << std::hex << a << " became " << b << std::dec << "; ";
    };
    field("c_iflag", want.c_iflag, got.c_iflag);
    field("c_oflag", want.c_oflag, got.c_oflag);
    field("c_cflag", want.c_cflag, got.c_cflag);
    field("c_lflag", want.c_lflag, got.c_lflag);
    for (int i = 0; i < NCCS; ++i)
        if (want.c_cc[i] != got.c_cc[i]) out << "c_cc[" << i << "]: " << int(want.c_cc[i]) << " became " << int(got.c_cc[i]) << "; ";
    field("ispeed", cfgetispeed(&want), cfgetispeed(&got));
    field("ospeed", cfgetospeed(&want), cfgetospeed(&got));
    return out.str();
}

// The program started through the launcher, in a directory of data files.
class Launched {
public:
    // as_nobody: the program runs as nobody, from a copy in a directory that nobody may
    // enter, as the build tree may lie in one that only its owner can (mode 0700). The
    // data directory must be open to nobody as well.
    explicit Launched(const std::string& cwd, bool as_nobody = false) {
        std::string program = TOLVANES_BINARY;
        if (as_nobody) {
            program = (state_.path() / "tolvanes").string();
            fs::copy_file(TOLVANES_BINARY, program);
            fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
        }
        e2e::EnvChanges env{{kLaunchDir, state_.str()}, {kLaunchProgram, program}, {"COLORTERM", std::nullopt}};
        if (as_nobody) env.emplace_back(kLaunchAsNobody, "1");
        s.start({self_path()}, env, cwd);
        if (!s.wait_until([&] { return fs::exists(state_.path() / "pid"); }, kWait))
            throw std::runtime_error("the launcher did not start the program");
        pid = std::stoi(read_file(state_.path() / "pid"));
        std::string modes = read_file(state_.path() / "termios");
        if (modes.size() != sizeof baseline) throw std::runtime_error("the launcher saved no terminal modes");
        std::memcpy(&baseline, modes.data(), sizeof baseline);
        // Typed before raw mode is set, keys would pass the line discipline's editing.
        if (!s.wait_until([&] { return !s.raw().empty(); }, kWait))
            throw std::runtime_error("the program wrote nothing");
    }

    bool signal(int sig) const { return ::kill(pid, sig) == 0; }

    // The terminal is the user's again: modes as found, cursor shown, colours reset.
    void expect_restored(std::string_view since_signal) {
        std::optional<termios> now = s.slave_termios();
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(termios_difference(baseline, *now), "");
        EXPECT_TRUE(s.cursor_visible());
        EXPECT_EQ(last_sgr(since_signal), "0");
    }

    e2e::Session s;
    pid_t pid = -1;
    termios baseline{};

private:
    TempDir state_;
};

// ---------------------------------------------------------------------------------------
// Reaching the screens.

enum class Place { title, help, menu, reader, error_screen };

const char* name_of(Place p) {
    static const char* const names[] = {"Title", "Help", "Menu", "Reader", "ErrorScreen"};
    return names[static_cast<int>(p)];
}

// Keys typed ahead where they can be; a function key only once its trap is armed.
void reach(e2e::Session& s, Place p) {
    switch (p) {
        case Place::title:
            ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
            break;
        case Place::help:
            reach(s, Place::title);
            s.send(e2e::key_f(10));
            ASSERT_TRUE(s.wait_for_text(3, 6, "[ TOLVANES HELP SCREEN ]", kWait)) << s.dump();
            break;
        case Place::menu:
            s.send(e2e::enter());
            ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
            break;
        case Place::reader:
            s.send(e2e::enter() + "5" + e2e::enter());
            ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", kWait)) << s.dump();
            break;
        case Place::error_screen:
            s.send(e2e::enter() + "40000" + e2e::enter());
            ASSERT_TRUE(s.wait_for_text(12, 15, "An ERROR has OCCURRED", kWait)) << s.dump();
            break;
    }
}

// ---------------------------------------------------------------------------------------
// Signals on every screen: a stop and a resume, then one that ends the program.

struct SignalCase {
    Place place;
    int sig;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << name_of(c.place) << " " << sigabbrev_np(c.sig); }

class Signals : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signals, StopResumeAndEndLeaveTheTerminalAsItWas) {
    const SignalCase& c = GetParam();
    Launched run(kDataDir);
    e2e::Session& s = run.s;
    reach(s, c.place);

    size_t mark = s.mark();
    ASSERT_TRUE(run.signal(SIGTSTP));
    ASSERT_TRUE(s.wait_until([&] { return process_state(run.pid) == 'T'; }, kWait)) << "the program did not stop";
    s.pump(100);
    run.expect_restored(s.raw_since(mark));

    mark = s.mark();
    ASSERT_TRUE(run.signal(SIGCONT));
    // Back in raw mode, everything repainted.
    ASSERT_TRUE(s.wait_until(
        [&] {
            std::optional<termios> t = s.slave_termios();
            return t && !(t->c_lflag & ICANON) && s.raw_since(mark).find("\x1b[H\x1b[J") != std::string_view::npos;
        },
        kWait))
        << "no repaint after SIGCONT";
    s.pump(100);

    mark = s.mark();
    ASSERT_TRUE(run.signal(c.sig));
    std::optional<e2e::ExitStatus> st = s.wait_exit(kWait);
    ASSERT_TRUE(st.has_value()) << "the program did not end on signal " << c.sig;
    EXPECT_TRUE(st->killed_by(c.sig)) << *st;
    run.expect_restored(s.raw_since(mark));
}

std::vector<SignalCase> signal_cases() {
    std::vector<SignalCase> cases;
    for (Place p : {Place::title, Place::help, Place::menu, Place::reader, Place::error_screen})
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) cases.push_back({p, sig});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OnEveryScreen, Signals, ::testing::ValuesIn(signal_cases()),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(name_of(info.param.place)) + "_" + sigabbrev_np(info.param.sig);
                         });

// ---------------------------------------------------------------------------------------
// Resizes.

struct Snapshot {
    std::vector<std::string> glyphs;
    std::vector<std::string> colours;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const e2e::Session& s) {
    Snapshot out;
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) {
            e2e::Cell cell = s.cell(r, c);
            out.glyphs.push_back(cell.glyph);
            out.colours.push_back(cell.fg.str() + "/" + cell.bg.str() + (cell.blink ? "/blink" : ""));
        }
    return out;
}

// Menu page 1 with its line entry begun: the prompt has stopped blinking.
void start_at_menu_prompt(e2e::Session& s) {
    s.start({TOLVANES_BINARY}, {{"COLORTERM", std::nullopt}}, kDataDir);
    ASSERT_TRUE(s.wait_until([&] { return !s.raw().empty(); }, kWait));
    reach(s, Place::menu);
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait));
    s.pump(200);
}

TEST(Resize, AStormOfSizesEndsOnTheSameScreen) {
    e2e::Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_menu_prompt(s));
    const Snapshot before = snapshot(s);
    const e2e::Pos cursor = s.cursor();

    std::mt19937 rng(20261222);
    int small = 0;
    for (int i = 0; i < 200; ++i) {
        int rows = 5 + static_cast<int>(rng() % 56), cols = 20 + static_cast<int>(rng() % 181);
        if (rows < 25 || cols < 80) ++small;
        ASSERT_TRUE(s.resize(rows, cols));
        s.pump(static_cast<int>(rng() % 4));
    }
    ASSERT_GT(small, 20);
    ASSERT_TRUE(s.resize(25, 80));
    EXPECT_TRUE(s.wait_until([&] { return snapshot(s) == before && s.cursor() == cursor; }, kWait)) << s.dump();
    ASSERT_TRUE(s.running());
    s.send(e2e::enter());
    EXPECT_TRUE(s.wait_for_row_contains(4, "Page 2", kWait)) << s.dump();
}

// ---------------------------------------------------------------------------------------
// The terminal goes away.

struct GoneCase {
    const char* name;
    bool hangup_ignored;  // started under nohup: only the failing reads tell
    Place place;
};

void PrintTo(const GoneCase& c, std::ostream* os) { *os << c.name; }

class TerminalGone : public ::testing::TestWithParam<GoneCase> {};

TEST_P(TerminalGone, TheProgramEnds) {
    const GoneCase& c = GetParam();
    e2e::Session s;
    std::vector<std::string> argv{TOLVANES_BINARY};
    if (c.hangup_ignored) argv = {"/bin/sh", "-c", "trap '' HUP; exec \"$0\"", TOLVANES_BINARY};
    s.start(argv, {{"COLORTERM", std::nullopt}}, kDataDir);
    ASSERT_TRUE(s.wait_until([&] { return !s.raw().empty(); }, kWait));
    reach(s, c.place);
    s.close_master();
    // Generous: this says that it ends, not how fast.
    std::optional<e2e::ExitStatus> st = s.wait_exit(20000);
    ASSERT_TRUE(st.has_value()) << "still running after the terminal went away";
    if (c.hangup_ignored) {
        EXPECT_FALSE(st->signaled) << *st;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalGone,
                         ::testing::Values(GoneCase{"HangupAtTheMenuPrompt", false, Place::menu},
                                           GoneCase{"IgnoredHangupAtTheMenuPrompt", true, Place::menu},
                                           GoneCase{"IgnoredHangupInTheReader", true, Place::reader}),
                         [](const ::testing::TestParamInfo<GoneCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Data files that change while a reading holds them open.

// Entry 1 with 40 lines, placed so that its second page lies past the first 64 KB of the
// file: the first page comes from what was read at once, the second needs a new read.
std::string long_entry_file() {
    std::string passage = "Q1:\r\n";
    for (int i = 1; i <= 18; ++i) passage += "Matthew line " + std::to_string(100 + i) + "\r\n";
    std::string rest;
    for (int i = 19; i <= 40; ++i) rest += "Matthew line " + std::to_string(100 + i) + "\r\n";
    rest += "END\r\n";
    std::string filler;
    const size_t room = 65536 - passage.size();
    while (filler.size() + 80 <= room) filler += std::string(78, '-') + "\r\n";
    filler += std::string(room - filler.size() - 2, '-') + "\r\n";
    return filler + passage + rest;
}

enum class Change { unreadable, directory, truncated, deleted };

struct ChangeCase {
    const char* name;
    Change change;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class DataFileChanged : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DataFileChanged, UnderAnOpenReading) {
    const ChangeCase& c = GetParam();
    // Root reads a file of mode 000; the program then runs as nobody.
    const bool as_nobody = c.change == Change::unreadable && ::geteuid() == 0;
    TempDir data;
    data.copy_data();
    data.write("ZU1.DAT", long_entry_file());
    const fs::path file = data.path() / "ZU1.DAT";

    Launched run(data.str(), as_nobody);
    e2e::Session& s = run.s;
    s.send(e2e::enter() + "1" + e2e::enter());
    ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew line 101", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(24, 30, 5) == "Press" && !s.cell(24, 30).blink; }, kWait))
        << s.dump();

    std::error_code ec;
    switch (c.change) {
        case Change::unreadable: fs::permissions(file, fs::perms::none, ec); break;
        case Change::directory:
            fs::remove(file, ec);
            fs::create_directory(file, ec);
            break;
        case Change::truncated: fs::resize_file(file, 0, ec); break;
        case Change::deleted: fs::remove(file, ec); break;
    }
    ASSERT_FALSE(ec) << ec.message();
    s.send(e2e::enter());

    if (c.change == Change::truncated) {
        // The second page is not there any more: input past the end.
        ASSERT_TRUE(s.wait_for_text(12, 15, "An ERROR has OCCURRED", kWait)) << s.dump();
    } else {
        // The open file still reads; the next reading cannot open it.
        ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew line 119", kWait)) << s.dump();
        s.send(e2e::key_f(1));
        ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
        s.send("1" + e2e::enter());
        ASSERT_TRUE(s.wait_for_text(12, 15, "An ERROR has OCCURRED", kWait)) << s.dump();
    }
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    // And the other files still read.
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait));
    s.send("11" + e2e::enter());
    EXPECT_TRUE(s.wait_for_text(3, 1, "╒[", kWait)) << s.dump();
    ASSERT_TRUE(run.signal(SIGTERM));
    ASSERT_TRUE(s.wait_exit(kWait).has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFileChanged,
                         ::testing::Values(ChangeCase{"Unreadable", Change::unreadable},
                                           ChangeCase{"ReplacedByADirectory", Change::directory},
                                           ChangeCase{"Truncated", Change::truncated},
                                           ChangeCase{"Deleted", Change::deleted}),
                         [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// A paste far longer than an answer.

TEST(Paste, OneMegabyteIntoAMenuPromptKeepsMemoryBellsAndKeysInBounds) {
    e2e::Session s;
    ASSERT_NO_FATAL_FAILURE(start_at_menu_prompt(s));
    const long hwm_before = vm_hwm_kb(s.pid());
    ASSERT_GT(hwm_before, 0);

    std::string paste;
    std::mt19937 rng(7);
    static const char text[] = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 .-+";
    while (paste.size() < (1u << 20)) paste += text[rng() % (sizeof text - 1)];
    const int bells_before = s.bell_count();
    s.send(paste);
    // Until the program has read it all and gone quiet.
    for (size_t seen = 0; s.raw().size() != seen;) {
        seen = s.raw().size();
        s.pump(500);
    }
    const long hwm_after = vm_hwm_kb(s.pid());

    // Past 255 characters every key rings, but the bell goes out at most once a flush, and
    // a flush comes only when the keys read so far are used up: reads of a few kilobytes
    // ring a few hundred times for a megabyte, where a bell per key would be a million.
    const int bells = s.bell_count() - bells_before;
    EXPECT_GT(bells, 0) << "a full answer line rings";
    EXPECT_LE(bells, static_cast<int>(paste.size() / 256)) << "bells for " << paste.size() << " keys";
    // The answer holds 255 characters: the prompt and the first ones typed are on screen.
    EXPECT_EQ(s.text_at(25, 67, 5), paste.substr(0, 5).c_str()) << s.dump();
    // A megabyte of keys must not become megabytes of memory.
    EXPECT_LT(hwm_after - hwm_before, 8 * 1024) << "VmHWM grew from " << hwm_before << " kB to " << hwm_after << " kB";
    std::printf("paste: %d bells, VmHWM %ld kB before, %ld kB after\n", bells, hwm_before, hwm_after);

    // Still answering keys: Esc clears the answer, Enter on an empty one goes to page 2.
    s.send("\x1b");
    s.pump(300);
    s.send(e2e::enter());
    EXPECT_TRUE(s.wait_for_row_contains(4, "Page 2", kWait)) << s.dump();
    ASSERT_TRUE(s.signal(SIGTERM));
    ASSERT_TRUE(s.wait_exit(kWait).has_value());
}

}  // namespace
