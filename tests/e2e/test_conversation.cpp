// The program's questions to the terminal, against terminals with the answering habits real
// ones have: all answered, none, only the device attributes, no status report, late, a byte
// at a time. The title's key hints come at once, each key acts exactly once, nothing is typed
// that the user did not type, and after every way of ending nothing is left for the shell.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "vterm_session.h"

namespace {

const std::string data_dir = std::string(TOLVANES_SOURCE_DIR) + "/data";
constexpr int kWait = 8000;

struct Habit {
    const char* name;
    std::function<std::string(std::string_view)> answer;  // empty: as libvterm answers
    int delay_ms = 0;
    int byte_gap_ms = 0;
};

const Habit habits[] = {
    {"answers_all", {}},
    {"answers_none", [](std::string_view) { return std::string(); }},
    {"attributes_only", [](std::string_view a) { return a.starts_with("\x1b[?") ? std::string(a) : std::string(); }},
    {"no_status_report", [](std::string_view a) { return a == "\x1b[0n" ? std::string() : std::string(a); }},
    {"late", {}, 400},
    {"three_seconds_late", {}, 3000},
    {"byte_by_byte", {}, 0, 40},
};

enum class Ending { f2, ctrl_c, term, hup, intr, quit };

struct Case {
    const Habit* habit;
    Ending ending;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    static const char* const endings[] = {"f2", "ctrl_c", "term", "hup", "int", "quit"};
    return std::string(info.param.habit->name) + "_" + endings[static_cast<int>(info.param.ending)];
}

// The program's process: the shell's child.
pid_t child_of(pid_t shell) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    pid_t pid = -1;
    in >> pid;
    return pid;
}

class Conversation : public ::testing::TestWithParam<Case> {};

TEST_P(Conversation, KeysActOnceAndNothingIsLeftForTheShell) {
    const Case& c = GetParam();
    e2e::Session s;
    e2e::Options o;
    // After the program, the shell reads for a second whatever input is left, in hex.
    o.argv = {"/bin/sh", "-c",
              "\"$0\"; stty raw -echo min 0 time 10; printf 'LEFT=%s.' \"$(dd bs=1 count=64 2>/dev/null | od -An "
              "-tx1 | tr -d ' \\n')\"; sleep 5",
              TOLVANES_BINARY};
    o.cwd = data_dir;
    o.answer = c.habit->answer;
    o.answer_delay_ms = c.habit->delay_ms;
    o.answer_byte_gap_ms = c.habit->byte_gap_ms;
    s.start(o);
    ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page 1", kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait))
        << s.dump();
    EXPECT_EQ(s.text_at(25, 67, 4), "    ") << "typed by no one\n" << s.dump();
    s.send("5");
    ASSERT_TRUE(s.wait_for_text(25, 67, "5", kWait)) << s.dump();
    // A late terminal's answers to the start are all in by now.
    s.pump(c.habit->delay_ms > 1000 ? c.habit->delay_ms : 300);
    EXPECT_EQ(s.text_at(25, 67, 4), "5   ") << "each key once\n" << s.dump();

    const pid_t program = child_of(s.pid());
    ASSERT_GT(program, 0);
    s.send(e2e::backspace());
    ASSERT_TRUE(s.wait_for_text(25, 67, "    ", kWait)) << s.dump();
    if (c.ending == Ending::f2) {
        // Through pages 2 and 3 back to the title, which F2 leaves.
        for (const char* page : {"Page 2", "Page 3"}) {
            s.send(e2e::enter());
            ASSERT_TRUE(s.wait_for_row_contains(4, page, kWait)) << s.dump();
        }
        s.send(e2e::enter());
        ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    }
    // The last frames, and a request after them, just before the end.
    switch (c.ending) {
        case Ending::f2: s.send(e2e::key_f(2)); break;
        case Ending::ctrl_c: s.send(e2e::ctrl('c')); break;
        case Ending::term: ::kill(program, SIGTERM); break;
        case Ending::hup: ::kill(program, SIGHUP); break;
        case Ending::intr: ::kill(program, SIGINT); break;
        case Ending::quit: ::kill(program, SIGQUIT); break;
    }
    if (c.ending == Ending::ctrl_c) {
        ASSERT_TRUE(s.wait_for_screen_contains("Hit any key", kWait)) << s.dump();
        s.pump(600);  // keys typed during its short pause are dropped
        s.send(e2e::enter());
    }
    ASSERT_TRUE(s.wait_for_screen_contains("LEFT=", 20000)) << s.dump();
    EXPECT_TRUE(s.wait_for_screen_contains("LEFT=.", 3000)) << "left for the shell\n" << s.dump();
    s.signal(SIGKILL);
}

std::vector<Case> all_cases() {
    std::vector<Case> v;
    for (const Habit& h : habits)
        for (Ending e : {Ending::f2, Ending::ctrl_c, Ending::term, Ending::hup, Ending::intr, Ending::quit}) v.push_back({&h, e});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Habits, Conversation, ::testing::ValuesIn(all_cases()), name_of);

}  // namespace
