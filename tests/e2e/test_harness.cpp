// Self-tests of the pty + libvterm harness, run against ordinary system programs.
#include "vterm_session.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <system_error>
#include <vector>

// From libtinfo; <term.h> is not included because its capability macros
// (cursor_visible, bell, ...) would clash with ordinary names.
extern "C" int setupterm(const char* term, int fd, int* err);
extern "C" char* tigetstr(const char* capname);

namespace {

using e2e::ExitStatus;
using e2e::Pos;
using e2e::Session;

// argv for a shell script; the extra args arrive as $1, $2, ...
std::vector<std::string> sh(const std::string& script, std::vector<std::string> args = {}) {
    // With `sh -c`, the first operand after the script becomes $0, so the literal "sh" fills that
    // slot and the first entry of args lands in $1.
    std::vector<std::string> argv{"/bin/sh", "-c", script, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// Writes $1 to the terminal exactly as given.
std::vector<std::string> emit(const std::string& bytes) { return sh("printf '%s' \"$1\"", {bytes}); }

// One emitted stream carries all the cases, each on its own row: a styled X, then a reset and a
// plain Y. Waiting for the exit before looking at cells means that the whole stream has been
// written.
TEST(Session, CellsCarryGlyphColourAndAttributes) {
    struct Case {
        const char* sgr;
        const char* fg;
        const char* bg;
        bool bold, blink, reverse;
    };
    // One row for each way of giving a colour. The bright codes count on from 8, so 93 reads as
    // ansi 11 (8 + 3) and 100 as ansi 8. A palette index below 16 is reported as an ansi colour
    // too (48;5;3 gives ansi 3), while 200 stays an index.
    const Case cases[] = {
        {"1;31", "ansi 1", "default", true, false, false},
        {"93;44", "ansi 11", "ansi 4", false, false, false},
        {"5;7;97;100", "ansi 15", "ansi 8", false, true, true},
        {"38;5;200;48;5;3", "index 200", "ansi 3", false, false, false},
        {"38;2;1;2;3;48;2;250;0;128", "rgb(1,2,3)", "rgb(250,0,128)", false, false, false},
    };
    // The cursor is shown explicitly here, so the hidden cursor found at the end can only come
    // from the last sequence of the stream.
    std::string bytes = "\033[2J\033[H\033[?25h";
    int row = 1;
    for (const Case& c : cases)
        bytes += "\033[" + std::to_string(row++) + ";1H\033[" + c.sgr + "mX\033[0mY";
    bytes += "\033[10;5H\xe2\x96\x91\xc3\xa9";  // U+2591 U+00E9
    bytes += "\033[12;7H\033[?25l";

    Session s;
    s.start(emit(bytes));
    ASSERT_EQ(s.wait_exit(), (ExitStatus{false, 0}));

    row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        const e2e::Cell x = s.cell(row, 1);
        EXPECT_EQ(x.glyph, "X");
        EXPECT_EQ(x.fg.str(), c.fg);
        EXPECT_EQ(x.bg.str(), c.bg);
        EXPECT_EQ(x.bold, c.bold);
        EXPECT_EQ(x.blink, c.blink);
        EXPECT_EQ(x.reverse, c.reverse);
        const e2e::Cell y = s.cell(row, 2);  // after SGR 0
        EXPECT_EQ(y.glyph, "Y");
        EXPECT_TRUE(y.fg.is_default && y.bg.is_default && !y.bold && !y.blink && !y.reverse);
        ++row;
    }
    EXPECT_EQ(s.cell(2, 1).fg.ansi(), 11);
    // Row 4 has foreground index 200, which lies outside the sixteen ansi colours and therefore
    // has no ansi number.
    EXPECT_EQ(s.cell(4, 1).fg.ansi(), std::nullopt);
    EXPECT_EQ(s.cell(5, 1).fg.rgb, (e2e::Rgb{1, 2, 3}));
    EXPECT_EQ(s.text_at(10, 5, 2), "\xe2\x96\x91\xc3\xa9");
    // Positions count cells, not bytes: U+2591 takes three bytes but one column, so the glyph
    // after it sits in column 6.
    EXPECT_EQ(s.find("\xc3\xa9"), (Pos{10, 6}));
    EXPECT_EQ(s.cell(10, 7).glyph, " ");
    // Rows come back padded with blanks to the full width: 2 glyphs and 78 spaces make 80.
    EXPECT_EQ(s.screen_text(1), "XY" + std::string(78, ' '));
    EXPECT_EQ(s.cursor(), (Pos{12, 7}));
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_THROW(s.cell(26, 1), std::out_of_range);
}

TEST(Session, ProgramSeesATerminalOfTheGivenSize) {
    const Pos sizes[] = {{25, 80}, {30, 100}, {3, 20}};
    for (const Pos& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size);
        Session s;
        // The two `test -t` checks make the exit status nonzero unless both input and output are
        // terminals; `stty size` then prints the rows and columns the program sees.
        s.start(sh("test -t 0 && test -t 1 && stty size"), {}, {}, size.row, size.col);
        ASSERT_EQ(s.wait_exit(), (ExitStatus{false, 0})) << s.dump();
        const std::string want = std::to_string(size.row) + " " + std::to_string(size.col);
        // The blank after the number is compared as well, so that a width of 800 could not pass
        // for 80.
        EXPECT_EQ(s.screen_text(1).substr(0, want.size() + 1), want + " ");
        EXPECT_TRUE(s.cursor_visible());
    }
}

TEST(Session, EnvironmentIsControlledAndOverridable) {
    // A setting of the developer's own terminal must not leak into the program.
    struct ScopedColorterm {
        ScopedColorterm() { setenv("COLORTERM", "truecolor", 1); }
        ~ScopedColorterm() { unsetenv("COLORTERM"); }
    } colorterm;
    struct Case {
        e2e::EnvChanges env;
        const char* expect;
    };
    // The first case checks the defaults, with COLORTERM removed although the test process has it
    // set. The second checks that given values win and that nullopt removes a variable.
    const Case cases[] = {
        {{}, "T=xterm-256color L=C.UTF-8 C=unset D=/usr/bin"},
        {{{"TERM", "vt100"}, {"COLORTERM", "24bit"}, {"LANG", std::nullopt}},
         "T=vt100 L=unset C=24bit D=/usr/bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        Session s;
        // `${NAME-unset}` substitutes only for a variable that is not set, so one that is set but
        // empty would show as empty and fail the match.
        s.start(sh("echo \"T=${TERM-unset} L=${LANG-unset} C=${COLORTERM-unset} D=$(pwd)\""),
                c.env, "/usr/bin");
        ASSERT_EQ(s.wait_exit(), (ExitStatus{false, 0}));
        EXPECT_TRUE(s.find(c.expect)) << s.dump();
    }
}

TEST(Session, StartFailureThrows) {
    struct Case {
        std::vector<std::string> argv;
        std::string cwd;
    };
    // An absolute path, a bare name that needs a PATH search, and a program that exists but whose
    // working directory does not, so that only the change of directory can fail.
    const Case cases[] = {
        {{"/nonexistent/program"}, ""},
        {{"no-such-program-anywhere"}, ""},
        {{"/bin/true"}, "/nonexistent/dir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv[0] + " in " + c.cwd);
        Session s;
        try {
            s.start(c.argv, {}, c.cwd);
            ADD_FAILURE() << "start did not throw";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory) << e.what();
        }
    }
}

TEST(Session, TerminalQueriesAreAnswered) {
    // The cursor position report for row 3, column 5 is ESC [ 3 ; 5 R.
    Session s;
    // The terminal's answer arrives as keyboard input. Without -icanon the read would wait for a
    // newline that the answer does not contain, and without -echo the answer would also be echoed
    // to the screen. The count of 6 is the length of ESC [ 3 ; 5 R.
    s.start(sh("stty -echo -icanon min 1 time 0; printf '\\033[3;5H\\033[6n';"
               "dd bs=1 count=6 2>/dev/null | od -An -tx1"));
    EXPECT_TRUE(s.wait_for_screen_contains("1b 5b 33 3b 35 52")) << s.dump();
    EXPECT_EQ(s.wait_exit(), (ExitStatus{false, 0}));
}

TEST(Session, SentKeysArriveByteForByte) {
    const std::string keys = e2e::key_f(5) + e2e::key_f(1, e2e::kShift) + e2e::enter();
    Session s;
    // Raw mode keeps the line discipline from turning the final CR into LF. "ready" is printed
    // only after the mode is set, so the test must see it before it sends anything.
    s.start(sh("stty raw -echo; printf ready; dd bs=1 count=$1 2>/dev/null | od -An -tx1",
               {std::to_string(keys.size())}));
    ASSERT_TRUE(s.wait_for_text(1, 1, "ready")) << s.dump();
    s.send(keys);
    // Twelve bytes: five for F5, six for Shift+F1 and one for Enter. They fit on a single line of
    // od output, which holds sixteen.
    EXPECT_TRUE(s.wait_for_screen_contains("1b 5b 31 35 7e 1b 5b 31 3b 32 50 0d")) << s.dump();
    EXPECT_EQ(s.wait_exit(), (ExitStatus{false, 0}));
}

TEST(Session, FunctionKeysMatchTerminfo) {
    // Once per process: each setupterm replaces the loaded entry without freeing it.
    static const bool loaded = [] {
        int err = 0;
        // Because err is not null, a missing entry is returned as an error; with a null pointer
        // setupterm would print a message and exit the process.
        return setupterm("xterm-256color", 2, &err) == 0;
    }();
    ASSERT_TRUE(loaded) << "no terminfo entry for xterm-256color";
    // xterm-256color numbers modified function keys in blocks of twelve.
    const std::pair<int, int> blocks[] = {
        {e2e::kNoMod, 0}, {e2e::kShift, 12}, {e2e::kCtrl, 24}, {e2e::kAlt, 48}};
    for (const auto& [mods, offset] : blocks) {
        for (int n = 1; n <= 12; ++n) {
            // The offset selects the modifier's block: Alt+F5 is looked up as kf53 (5 + 48).
            const std::string cap = "kf" + std::to_string(n + offset);
            const char* want = tigetstr(cap.c_str());
            // tigetstr has two failure values: null for a capability that is absent, and -1 cast
            // to a pointer for a name that is not a string capability.
            ASSERT_TRUE(want != nullptr && want != reinterpret_cast<char*>(-1)) << cap;
            EXPECT_EQ(e2e::key_f(n, mods), want) << cap;
        }
    }
    EXPECT_THROW(e2e::key_f(13), std::invalid_argument);
}

TEST(Session, SlaveTermiosAsTheProgramLeftItAndChildKilledOnDestruction) {
    struct Case {
        const char* script;
        bool canonical;
    };
    // `exec` makes sleep take over the shell's pid, so the pid checked after destruction is that
    // of the sleeping program itself. One flag serves for ICANON, ECHO and OPOST, since the second
    // script turns all three off.
    const Case cases[] = {
        {"printf ready; exec sleep 30", true},
        {"stty raw -echo; printf ready; exec sleep 30", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        pid_t pid = -1;
        {
            // This scope ends the session before the kill check below; the pid is copied out
            // because it is needed after the destructor has run.
            Session s;
            s.start(sh(c.script));
            pid = s.pid();
            ASSERT_TRUE(s.wait_for_text(1, 1, "ready")) << s.dump();
            const auto t = s.slave_termios();
            ASSERT_TRUE(t.has_value());
            EXPECT_EQ((t->c_lflag & ICANON) != 0, c.canonical);
            EXPECT_EQ((t->c_lflag & ECHO) != 0, c.canonical);
            EXPECT_EQ((t->c_oflag & OPOST) != 0, c.canonical);
            EXPECT_TRUE(s.running());
        }
        errno = 0;
        EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped, not a zombie
        EXPECT_EQ(errno, ESRCH);
    }
}

TEST(Session, ResizeReachesTheProgramAndTheScreen) {
    Session s;
    // A shell runs its trap only when the current foreground command has finished, so the sleeps
    // are short to let the new size appear quickly.
    s.start(sh("trap 'stty size' WINCH; printf ready; while :; do sleep 0.02; done"));
    ASSERT_TRUE(s.wait_for_text(1, 1, "ready")) << s.dump();
    const std::size_t mark = s.mark();
    ASSERT_TRUE(s.resize(30, 100));
    EXPECT_TRUE(s.wait_for_screen_contains("30 100")) << s.dump();
    EXPECT_NE(s.raw_since(mark).find("30 100"), std::string_view::npos);
    EXPECT_EQ(s.rows(), 30);
    EXPECT_EQ(s.cols(), 100);
    // Row 30 did not exist at the default 25 rows, so reading it at 100 columns shows that the
    // screen model grew along with the pty.
    EXPECT_EQ(s.screen_text(30).size(), 100u);
}

TEST(Session, ExitStatusTellsCodeFromSignal) {
    struct Case {
        const char* script;
        ExitStatus expect;
    };
    const Case cases[] = {
        {"exit 0", {false, 0}},
        {"exit 3", {false, 3}},
        {"kill -TERM $$", {true, SIGTERM}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Session s;
        s.start(sh(c.script));
        EXPECT_EQ(s.wait_exit(), c.expect);
        EXPECT_EQ(s.exit_status(), c.expect);
        EXPECT_FALSE(s.running());
        // Once the child has been reaped, its pid may belong to another process, so signal has to
        // refuse instead of sending.
        EXPECT_FALSE(s.signal(SIGTERM));
    }
}

TEST(Session, SignalFromTheTest) {
    Session s;
    s.start(sh("exec sleep 30"));
    // A wait that times out returns nullopt and leaves the child running, so the same session can
    // still be signalled and waited for.
    EXPECT_EQ(s.wait_exit(50), std::nullopt);
    ASSERT_TRUE(s.signal(SIGINT));
    const auto st = s.wait_exit();
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->killed_by(SIGINT)) << *st;
}

TEST(Session, TitlesIconNamesAndBellsAreRecorded) {
    struct Case {
        const char* bytes;
        std::vector<std::string> titles;
        std::vector<std::string> icons;
        int bells;
        bool osc;
    };
    // The expected bell counts of 0 matter: a BEL that ends a title sequence is a terminator and
    // must not be counted as a ring. The icon case uses the other terminator, ESC backslash.
    const Case cases[] = {
        {"\033]2;My title\007", {"My title"}, {}, 0, true},
        {"\033]1;icon\033\\", {}, {"icon"}, 0, true},
        {"\033]0;both\007", {"both"}, {"both"}, 0, true},
        {"plain\a text\a", {}, {}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Session s;
        s.start(emit(c.bytes));
        ASSERT_EQ(s.wait_exit(), (ExitStatus{false, 0}));
        EXPECT_EQ(s.titles(), c.titles);
        EXPECT_EQ(s.icon_names(), c.icons);
        EXPECT_EQ(s.bell_count(), c.bells);
        EXPECT_EQ(s.raw().find("\033]") != std::string::npos, c.osc);
    }
}

TEST(Session, LargeOutputIsReadToTheLastByte) {
    // Far more than a pty buffer holds: the child blocks unless the harness
    // keeps reading while it waits, and the tail must survive the hangup.
    Session s;
    s.start({"seq", "1", "20000"});
    ASSERT_EQ(s.wait_exit(), (ExitStatus{false, 0}));
    // The digits come to 9 + 180 + 2700 + 36000 + 50005 = 88894; 20000 line feeds make 108894, and
    // the terminal's output processing adds a CR before each of them.
    EXPECT_EQ(s.raw().size(), 108894u + 20000u);  // digits and LF, plus a CR per line
    // The newline after the last number scrolls once more, which leaves 20000 on row 24 and the
    // cursor at the start of an empty row 25.
    EXPECT_EQ(s.screen_text(24).substr(0, 6), "20000 ");
    EXPECT_EQ(s.cursor(), (Pos{25, 1}));
}

TEST(Session, ClosingTheMasterHangsUpTheProgram) {
    Session s;
    s.start(sh("printf ready; exec sleep 30"));
    ASSERT_TRUE(s.wait_for_text(1, 1, "ready"));
    // Closing the master makes the kernel send SIGHUP to the session leader, which after `exec` is
    // sleep itself, with the default action of dying.
    s.close_master();
    const auto st = s.wait_exit();
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->killed_by(SIGHUP)) << *st;
    EXPECT_FALSE(s.master_open());
    EXPECT_EQ(s.slave_termios(), std::nullopt);
    EXPECT_EQ(s.text_at(1, 1, 5), "ready");  // the last screen stays readable
}

}  // namespace
