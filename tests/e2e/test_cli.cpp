// The command-line options, run as a script would run them: no terminal, output to files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"
#include "vterm_session.h"

namespace fs = std::filesystem;

namespace {

const fs::path data_dir = fs::path(TOLVANES_SOURCE_DIR) / "data";
const std::string synopsis = "Usage: tolvanes [--help | --version | --list | --print N]\n";

// Opened as binary and copied whole, so carriage returns and high bytes survive and the tests can
// compare exact bytes. A file that cannot be opened reads as an empty string.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// What one run left behind. A status of -1 can't be mistaken for one of the program's own codes:
// it stays when a signal ended the process, as after the guard's SIGKILL in run().
struct Result {
    int status = -1;  // exit code; -1 when the program did not exit normally
    std::string out, err;
};

// Gives each test a temporary directory of its own, which holds both the captured output and the
// data directories a test makes, so one recursive removal clears everything.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/tolvanes-cli-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program in a session of its own, so that it has no controlling terminal
    // and /dev/tty cannot be opened; stdin is /dev/null. stdout goes to a file unless
    // stdout_path names another.
    Result run(std::vector<std::string> args, const fs::path& cwd, const char* stdout_path = nullptr) {
        // Each run in a test reuses these two names. O_TRUNC empties them and the contents are
        // copied into the Result before run() returns, so an earlier Result is not disturbed by a
        // later run.
        const fs::path out = dir / ".out", err = dir / ".err";
        std::string out_target = stdout_path ? stdout_path : out.string();
        pid_t pid = fork();
        if (pid == 0) {
            // A newly forked child never leads a process group, which is what setsid() requires.
            setsid();
            int in = open("/dev/null", O_RDONLY);
            int o = open(out_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // The child leaves through _exit, so it neither flushes stdio buffers copied from the
            // test process nor runs its exit handlers. 126 means the setup failed and 127 that
            // execv did; the tests expect only 0, 1 or 2, so both show up as failures.
            if (in < 0 || o < 0 || e < 0 || chdir(cwd.c_str()) != 0) _exit(126);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            // execv wants mutable pointers and a null at the end. The arguments were taken by
            // value, so their buffers belong to this call and stay put while the pointers are in
            // use.
            std::vector<char*> argv{const_cast<char*>(TOLVANES_BINARY)};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(TOLVANES_BINARY, argv.data());
            _exit(127);
        }
        Result r;
        int st = 0;
        // A guard against a program that hangs, not a measure of speed.
        for (int waited = 0; waitpid(pid, &st, WNOHANG) == 0; ++waited) {
            // 3000 waits of 10 ms make about 30 seconds. The blocking waitpid after the kill reaps
            // the child, and st then records a signal, so status remains -1.
            if (waited == 3000) {
                kill(pid, SIGKILL);
                waitpid(pid, &st, 0);
                ADD_FAILURE() << "the program did not end";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
        // With another target, such as /dev/full, there is nothing to read back and out stays
        // empty.
        if (!stdout_path) r.out = read_all(out);
        r.err = read_all(err);
        return r;
    }

    // A directory holding data files with these contents.
    fs::path data_with(std::initializer_list<std::pair<std::string, std::string>> files) {
        // The counter goes up before use, giving data1, data2 and so on, so one test can hold
        // several data directories at once.
        fs::path d = dir / ("data" + std::to_string(++made));
        fs::create_directory(d);
        for (const auto& [name, bytes] : files) write_file(d / name, bytes);
        return d;
    }

    fs::path empty_dir() { return data_with({}); }

    fs::path dir;
    int made = 0;
};

// getline drops the line feed, and one at the very end adds no empty line: "a\nb\n" gives two
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// No byte that could act on a terminal, apart from the line feeds: no C0 control, no
// DEL and no C1 control (U+0080 to U+009F, C2 80 to C2 9F in UTF-8).
bool plain(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Where char is signed, a byte such as 0xb0 would be negative and pass for a control below
        // 0x20.
        auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f) return false;
        // C2 also leads harmless characters: C2 A0 passes, while C2 9B is refused.
        if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0) return false;
    }
    return true;
}

TEST_F(Cli, HelpAndVersionGoToStdoutWithStatus0) {
    Result help = run({"--help"}, empty_dir());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with(synopsis)) << help.out;
    for (std::string_view word : {"F1", "F2", "F10", "Enter", "--list", "--print N", "ZU1.DAT", "ZU31.DAT",
                                  "the current directory"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_TRUE(plain(help.out));

    Result version = run({"--version"}, empty_dir());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvanes " TOLVANES_VERSION "\n");
    EXPECT_EQ(version.err, "");
}

// Run among the real data files, so that missing data can't be what stops the program.
TEST_F(Cli, WithoutArgumentsItStillNeedsATerminal) {
    Result r = run({}, data_dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvanes: needs an interactive terminal\n");
}

TEST_F(Cli, ListGivesEachEntryWithItsMenuTitleAndReferences) {
    Result r = run({"--list"}, empty_dir());  // needs no data files
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(plain(r.out));
    auto lines = lines_of(r.out);
    // Fatal on a mismatch, because fixed indexes up to 38 are read below.
    ASSERT_EQ(lines.size(), 39u) << r.out;
    // The number, two spaces, a title with no blank at either end, a dash and a first gospel
    // reference. The captured number must equal the line's position counted from 1.
    const std::regex form(R"((\d+)  \S.*\S — (Matthew|Mark|Luke) \d.*)");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
        EXPECT_EQ(m[1].str(), std::to_string(i + 1));
    }
    // Continuation rows join a title, and a gospel's second reference.
    EXPECT_EQ(lines[0], "1  Lamp Under the Basket — Matthew 5:14-16; Mark 4:21,22; Luke 8:16,17; 11:33-36");
    EXPECT_EQ(lines[1], "2  A Wise Man Builds on Rock and A Foolish Man Builds on Sand — Matthew 7:24-27; Luke 6:47-49");
    EXPECT_EQ(lines[15], "16  The Wicked Vinedressers — Matthew 21:33-45; Mark 12:1-12; Luke 20:9-19");
    EXPECT_EQ(lines[20], "21  The Growing Seed — Mark 4:26-29");
    EXPECT_EQ(lines[38], "39  The Minas (Pounds) — Luke 19:11-27");
}

// The passage as the data files hold it, found without the program's own rules: the
// lines after the one file's line "Q<n>:" up to "END".
std::string passage_in_data(int n) {
    std::string expected;
    int files_with_key = 0;
    for (const char* name : {"ZU1.DAT", "ZU11.DAT", "ZU20.DAT", "ZU31.DAT"}) {
        std::string text = read_all(data_dir / name);
        // The colon and line ending belong to the key, so looking for entry 1 does not stop at
        // "Q10:".
        std::string key = "Q" + std::to_string(n) + ":\r\n";
        // A key counts only at the start of a line: at offset 0, or right after a line feed, in
        // which case the offset is that of the line feed.
        size_t at = text.starts_with(key) ? 0 : text.find("\n" + key);
        if (at == std::string::npos) continue;
        ++files_with_key;
        // Searching from at + 1 steps over that preceding line feed and finds the one ending the
        // key line. For "Q5:\r\nfive\r\nEND\r\n", at is 0, begin 5 and end 9; the 6 bytes taken
        // are "five\r\n", keeping the last line's ending, and become "five\n".
        size_t begin = text.find('\n', at + 1) + 1;
        size_t end = text.find("\r\nEND\r\n", begin);
        std::string body = text.substr(begin, end + 2 - begin);
        for (size_t p; (p = body.find("\r\n")) != std::string::npos;) body.replace(p, 2, "\n");
        expected = body;
    }
    // All four files are searched even after a hit, so a key present in two of them fails here
    // too.
    EXPECT_EQ(files_with_key, 1) << "entry " << n;
    return expected;
}

TEST_F(Cli, PrintGivesEachEntrysPassageFromItsDataFile) {
    for (int n = 1; n <= 39; ++n) {
        Result r = run({"--print", std::to_string(n)}, data_dir);
        ASSERT_EQ(r.status, 0) << "entry " << n << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, passage_in_data(n)) << "entry " << n;
    }
}

// Only the first line that is exactly the key opens the passage, and only "END" ends it.
TEST_F(Cli, PrintMatchesTheWholeKeyLineAndTheWholeEndLine) {
    // Three near misses come before the real key: a longer number, a blank before the colon and a
    // lower-case letter. Inside the passage, " END" with its leading blank is ordinary text, and
    // the second "Q1:" block must not be reached.
    fs::path d = data_with({{"ZU1.DAT", "Q10:\r\nnot ten\r\nEND\r\nQ1 :\r\nnot blank\r\nEND\r\nq1:\r\nnot lower\r\n"
                                        "END\r\nQ1:\r\nMatthew 1:1\r\nthe one\r\n\r\n END\r\nEND\r\nQ1:\r\nagain\r\nEND\r\n"}});
    Result r = run({"--print", "1"}, d);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Matthew 1:1\nthe one\n\n END\n");
}

TEST_F(Cli, PrintShowsControlAndHighBytesAsTheirGlyphs) {
    // Control and high bytes are expected as their code page 437 glyphs in UTF-8. The line feed
    // without a carriage return does not end the line: it prints as ◙ and the text goes on.
    fs::path d = data_with(
        {{"ZU1.DAT", std::string("Q3:\r\ntab\there esc\x1b[2J bel\x07 del\x7f \xb0\xdb\x82 lf\n in\r\nEND\r\n")}});
    Result r = run({"--print", "3"}, d);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tab○here esc←[2J bel• del⌂ ░█é lf◙ in\n");
    EXPECT_TRUE(plain(r.out));
}

TEST_F(Cli, PrintFaultsNameTheFileAndPrintNothing) {
    const std::string good = "Q5:\r\nfive\r\nEND\r\n";
    struct Case {
        std::string entry;
        fs::path where;
        std::string err;
    };
    fs::path with_directory = data_with({{"ZU1.DAT", good}});
    // A directory under the data file's name exists but can't be read as a file, which must be
    // reported differently from a missing one.
    fs::create_directory(with_directory / "ZU20.DAT");
    const Case cases[] = {
        {"11", data_with({{"ZU1.DAT", good}}), "tolvanes: ZU11.DAT: File not found\n"},
        {"20", with_directory, "tolvanes: ZU20.DAT: Path/File access error\n"},
        {"6", data_with({{"ZU1.DAT", good}}), "tolvanes: ZU1.DAT: no entry 6 (no line Q6:)\n"},
        {"5", data_with({{"ZU1.DAT", "Q5:\r\nfive\r\nEND \r\n"}}), "tolvanes: ZU1.DAT: entry 5 has no line END\n"},
        {"5", data_with({{"ZU1.DAT", ""}}), "tolvanes: ZU1.DAT: no entry 5 (no line Q5:)\n"},
    };
    // Standard output must stay empty even for the entry that has text but no exact END line, so a
    // passage can't be printed before its end has been found.
    for (const Case& c : cases) {
        Result r = run({"--print", c.entry}, c.where);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "") << c.err;
    }
}

TEST_F(Cli, OtherArgumentsAreUsageErrorsWithStatus2) {
    // The number must be bare digits from 1 to 39, with no sign, blank or suffix. The last two
    // cases carry terminal control sequences; the final literal is split because "\x9b2" would
    // otherwise be read as one hex escape.
    const std::vector<std::vector<std::string>> cases = {
        {"--print"},          {"--print", "0"},   {"--print", "40"},         {"--print", "x"},
        {"--print", "5x"},    {"--print", "-3"},  {"--print", "+5"},         {"--print", " 5"},
        {"--print", ""},      {"--print=5"},      {"--print", "5", "6"},     {"--list", "--print", "5"},
        {"--help", "--help"}, {"--version", "x"}, {"-h"},                    {"list"},
        {"--bogus"},          {""},               {"\x1b]0;title\x07\x1b[2J"}, {"\xc2\x9b" "2J"},
    };
    for (const auto& args : cases) {
        Result r = run(args, data_dir);
        std::string shown = args.empty() ? "" : args[0];
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_TRUE(r.err.starts_with("tolvanes: ")) << r.err;
        EXPECT_NE(r.err.find(synopsis), std::string::npos) << r.err;
        // Whatever the message repeats of a bad argument must not carry its control bytes to the
        // terminal.
        EXPECT_TRUE(plain(r.err)) << r.err;
    }
}

TEST_F(Cli, AnOutputThatCannotBeWrittenIsAFailure) {
    // /dev/full opens normally and refuses each write with "no space left", so the failure appears
    // only once output is written.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Result r = run({"--list"}, empty_dir(), "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("tolvanes: cannot write the output")) << r.err;
}

// The install test points TOLVANES_INSTALLED at an installed copy: run from a directory
// without data files, under a terminal, it must find its own data.
TEST(InstalledProgram, ReadsAPassageInATerminalFromAnyDirectory) {
    const char* installed = std::getenv("TOLVANES_INSTALLED");
    if (!installed) GTEST_SKIP() << "TOLVANES_INSTALLED is not set (the install test sets it)";
    // Declared outside the inner block, so the session that runs in this directory is destroyed
    // before the directory is.
    const sim::TempDir temp("installed");
    const std::string tmpl = temp.str();
    constexpr int kWait = 8000;
    {
        e2e::Session s;
        s.start({installed}, {{"COLORTERM", std::nullopt}}, tmpl);
        ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
        s.send(e2e::enter());
        // The prompt blinks at first; the entry number is sent only once it is steady.
        ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait))
            << s.dump();
        s.send("5" + e2e::enter());
        // This reference heads the passage itself, so seeing it shows that the data file was found
        // and read, not just that the menu was drawn.
        ASSERT_TRUE(s.wait_for_text(5, 4, "Matthew 13:3-23", kWait)) << s.dump();
        EXPECT_EQ(s.text_at(3, 1, 14), "╒[ The Sower ]");
        ASSERT_TRUE(s.signal(SIGTERM));
        auto st = s.wait_exit(kWait);
        ASSERT_TRUE(st.has_value());
        // Ending with an ordinary exit code is not enough: the process must be seen to die of the
        // signal.
        EXPECT_TRUE(st->killed_by(SIGTERM)) << *st;
    }
}

}  // namespace
