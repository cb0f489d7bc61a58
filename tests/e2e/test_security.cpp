// Nothing from a data file or the keyboard reaches the terminal as a control sequence,
// and the program touches no file but its four data files and the terminal.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "vterm_session.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 10000;
const std::string kDataDir = std::string(TOLVANES_SOURCE_DIR) + "/data";
const char* const kDataNames[] = {"ZU1.DAT", "ZU11.DAT", "ZU20.DAT", "ZU31.DAT"};

class TempDir : public sim::TempDir {
public:
    explicit TempDir(bool with_data = true) : sim::TempDir("security") {
        if (with_data) copy_data(kDataDir);
    }
};

void start(e2e::Session& s, const fs::path& cwd, std::vector<std::string> argv = {TOLVANES_BINARY},
           e2e::EnvChanges env = {}) {
    env.emplace_back("COLORTERM", std::nullopt);
    s.start(argv, env, cwd.string());
    // Keys typed before raw mode would pass the line discipline's editing.
    ASSERT_TRUE(s.wait_until([&] { return !s.raw().empty(); }, kWait));
}

void wait_for_menu_prompt(e2e::Session& s, int page) {
    ASSERT_TRUE(s.wait_for_row_contains(4, "Page " + std::to_string(page), kWait)) << s.dump();
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(25, 15, 6) == "Choose" && !s.cell(25, 15).blink; }, kWait))
        << s.dump();
}

// What could act on the terminal: OSC and DCS introducers, queries, mode switches, and the
// C1 controls in either form (8-bit bytes outside UTF-8, or UTF-8 encoded U+0080-U+009F).
void expect_no_control_sequences(std::string_view out) {
    EXPECT_EQ(out.find("\x1b]"), std::string_view::npos) << "OSC";
    EXPECT_EQ(out.find("\x1bP"), std::string_view::npos) << "DCS";
    EXPECT_EQ(out.find("\x1b_"), std::string_view::npos) << "APC";
    EXPECT_EQ(out.find("\x1b^"), std::string_view::npos) << "PM";
    EXPECT_EQ(out.find("\x1b[6n"), std::string_view::npos) << "cursor position query";
    EXPECT_EQ(out.find("\x1b[?1049h"), std::string_view::npos) << "alternate screen";
    for (size_t i = 0; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b < 0x80) continue;
        size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        ASSERT_NE(n, 0u) << "a byte outside UTF-8 at " << i;
        ASSERT_LE(i + n, out.size()) << "a cut UTF-8 character at " << i;
        if (b == 0xC2) {
            ASSERT_GE(static_cast<unsigned char>(out[i + 1]), 0xA0) << "a C1 control at " << i;
        }
        i += n - 1;
    }
}

// A passage whose lines carry what a hostile file would: clipboard and title OSCs, a DCS,
// CSIs that clear, query or switch screens, and C1 controls as raw bytes.
const std::string kHostileLines[] = {
    "Matthew 1:1 \x1b]52;c;aGVsbG8=\x07 clip",
    "\x1b]0;stolen title\x07 t0",
    "\x1b]2;stolen\x1b\\ t2",
    "\x1bP+q544e\x1b\\ dcs",
    "\x1b[2J\x1b[31m csi \x1b[6n \x1b[?1049h \x1b[?25h",
    "c1 \x9b" "2J \x9d" "0;c\x9c \x90q\x9c",
};
// Each line as its cells show it: ESC as its glyph, everything else as text. The BEL that
// ends two OSCs is the writing rules' own bell and takes no cell.
const std::string kShownLines[] = {
    "Matthew 1:1 ←]52;c;aGVsbG8= clip",
    "←]0;stolen title t0",
    "←]2;stolen←\\ t2",
    "←P+q544e←\\ dcs",
    "←[2J←[31m csi ←[6n ←[?1049h ←[?25h",
    "c1 ¢2J ¥0;c£ Éq£",
};

TEST(Security, AHostileDataFileIsShownAsTextAndChangesNoTerminalState) {
    TempDir data;
    std::string file = "Q1:\r\n";
    for (const std::string& line : kHostileLines) file += line + "\r\n";
    file += "END\r\n";
    data.write("ZU1.DAT", file);

    e2e::Session s;
    start(s, data.path());
    const size_t mark = s.mark();
    s.send(e2e::enter() + "1" + e2e::enter());
    ASSERT_TRUE(s.wait_until([&] { return s.text_at(24, 54, 5) == "Press"; }, kWait)) << s.dump();

    for (size_t i = 0; i < std::size(kShownLines); ++i) {
        const std::string& want = kShownLines[i];
        int cells = 0;
        for (unsigned char c : want) cells += (c & 0xC0) != 0x80;
        EXPECT_EQ(s.text_at(5 + static_cast<int>(i), 4, cells), want) << s.dump();
    }
    EXPECT_GE(s.bell_count(), 1) << "the BEL in the text rings";
    EXPECT_TRUE(s.titles().empty());
    EXPECT_TRUE(s.icon_names().empty());
    EXPECT_FALSE(s.altscreen());
    expect_no_control_sequences(s.raw_since(mark));

    s.send(e2e::enter());
    wait_for_menu_prompt(s, 1);
    ASSERT_TRUE(s.signal(SIGTERM));
    ASSERT_TRUE(s.wait_exit(kWait).has_value());
}

TEST(Security, HostileKeysAtAPromptAreTextOrDropped) {
    e2e::Session s;
    start(s, kDataDir);
    s.send(e2e::enter());
    wait_for_menu_prompt(s, 1);
    const size_t mark = s.mark();
    // Sequences a paste could carry; the decoder takes ESC and what follows it as keys.
    s.send("x\x1b]0;typed title\x07y\x1bP+q544e\x1b\\z\x9b" "2J\xc2\x9d" "0;t\x07");
    s.pump(500);
    EXPECT_TRUE(s.titles().empty());
    EXPECT_TRUE(s.icon_names().empty());
    expect_no_control_sequences(s.raw_since(mark));
    EXPECT_EQ(s.text_at(25, 67, 1), "x") << s.dump();

    s.send("\x1b");
    s.pump(300);
    s.send(e2e::enter());
    wait_for_menu_prompt(s, 2);
    ASSERT_TRUE(s.signal(SIGTERM));
    ASSERT_TRUE(s.wait_exit(kWait).has_value());
}

// ---------------------------------------------------------------------------------------
// Files: traced with strace through a reading of every data file and out by F2.

std::string find_strace() {
    for (const char* p : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

struct TracedCall {
    std::string call, path, flags, result;
};

std::vector<TracedCall> parse_trace(const fs::path& log) {
    std::vector<TracedCall> calls;
    std::ifstream in(log);
    // "1234 openat(AT_FDCWD, "/dev/tty", O_RDWR|O_NOCTTY|O_CLOEXEC) = 3"
    static const std::regex line_re(R"(^\d+\s+(\w+)\((.*)\)\s+=\s+(.*)$)");
    static const std::regex path_re(R"re("((?:[^"\\]|\\.)*)")re");
    static const std::regex flags_re(R"((O_[A-Z_|]+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_match(line, m, line_re)) continue;
        TracedCall c{m[1], "", "", m[3]};
        std::string args = m[2];
        std::smatch p;
        if (std::regex_search(args, p, path_re)) c.path = p[1];
        if (std::regex_search(args, p, flags_re)) c.flags = p[1];
        calls.push_back(c);
    }
    return calls;
}

bool writes(const TracedCall& c) {
    for (const char* f : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"})
        if (c.flags.find(f) != std::string::npos) return true;
    return c.call == "creat";
}

bool is_data_file(const std::string& path) {
    for (const char* name : kDataNames)
        if (path == name) return true;
    return false;
}

// What the loader and the sanitizer runtime read before the program starts its work,
// and the time zone the C library reads for the local time.
// What the terminal is (its terminfo entry) and, when it does not say whether it decodes
// UTF-8, what the locale's codeset is: read once the terminal is open.
bool terminal_description(const std::string& path) {
    for (const char* dir : {"/etc/terminfo/", "/lib/terminfo/", "/usr/share/terminfo/", "/usr/lib/locale/",
                            "/usr/share/locale/", "/usr/lib/x86_64-linux-gnu/gconv/"})
        if (path.rfind(dir, 0) == 0) return true;
    return path.find("/.terminfo/") != std::string::npos;
}

bool runtime_read(const std::string& path) {
    return path == "/etc/ld.so.cache" || path.find(".so") != std::string::npos || path.rfind("/proc/", 0) == 0 ||
           path.rfind("/sys/", 0) == 0 || path == "/etc/localtime" || path.rfind("/usr/share/zoneinfo/", 0) == 0 ||
           terminal_description(path);
}

std::map<std::string, fs::file_time_type> listing(const fs::path& dir) {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = e.last_write_time();
    return out;
}

TEST(Security, OnlyTheDataFilesAndTheTerminalAreOpenedAndNothingIsWritten) {
    const std::string strace = find_strace();
    if (strace.empty()) GTEST_SKIP() << "strace is not installed";
    TempDir data;
    TempDir trace_dir(false);
    const fs::path log = trace_dir.path() / "trace.log";
    const auto before = listing(data.path());

    // Leak checking stops the traced process with ptrace, which strace already holds.
    std::string asan = "detect_leaks=0";
    if (const char* v = std::getenv("ASAN_OPTIONS")) asan = std::string(v) + ":" + asan;
    e2e::Session s;
    start(s, data.path(),
          {strace, "-f", "-qq", "-o", log.string(), "-e",
           "trace=open,openat,openat2,creat,truncate,ftruncate,unlink,unlinkat,rename,renameat,renameat2,mkdir,"
           "mkdirat,rmdir,link,linkat,symlink,symlinkat,chmod,fchmod,fchmodat,chown,fchown,fchownat,lchown,mknod,"
           "mknodat,utimensat",
           TOLVANES_BINARY},
          {{"ASAN_OPTIONS", asan}});

    // One reading from each data file, left by F1 or, on a last page, by Enter.
    auto read_entry = [&](int page, int entry) {
        wait_for_menu_prompt(s, page);
        s.send(std::to_string(entry) + e2e::enter());
        ASSERT_TRUE(s.wait_until([&] { return s.text_at(24, 30, 8) == "Press F1" || s.text_at(24, 54, 5) == "Press"; },
                                 kWait))
            << s.dump();
        if (s.text_at(24, 30, 8) == "Press F1") {
            s.send(e2e::key_f(1));
        } else {
            ASSERT_TRUE(s.wait_until([&] { return !s.cell(24, 54).blink; }, kWait));
            s.send(e2e::enter());
        }
    };
    s.send(e2e::enter());
    read_entry(1, 5);
    read_entry(1, 11);
    wait_for_menu_prompt(s, 1);
    s.send(e2e::enter());
    read_entry(2, 20);
    wait_for_menu_prompt(s, 2);
    s.send(e2e::enter());
    read_entry(3, 31);
    wait_for_menu_prompt(s, 3);
    s.send(e2e::enter());
    ASSERT_TRUE(s.wait_for_text(23, 56, "Press ENTER to BEGIN...", kWait)) << s.dump();
    s.send(e2e::key_f(2));
    std::optional<e2e::ExitStatus> st = s.wait_exit(kWait);
    ASSERT_TRUE(st.has_value());
    EXPECT_TRUE(st->exited_with(0)) << *st;

    std::vector<TracedCall> calls = parse_trace(log);
    ASSERT_FALSE(calls.empty()) << "strace recorded nothing";
    bool tty_opened = false;
    std::map<std::string, int> data_opened;
    for (const TracedCall& c : calls) {
        const std::string what = c.call + " " + c.path + " " + c.flags + " = " + c.result;
        if (c.call != "open" && c.call != "openat" && c.call != "openat2") {
            ADD_FAILURE() << "a file changed: " << what;
            continue;
        }
        if (c.path == "/dev/tty") {
            tty_opened = true;
            continue;
        }
        EXPECT_FALSE(writes(c)) << "opened for writing: " << what;
        if (is_data_file(c.path)) {
            ++data_opened[c.path];
        } else if (!runtime_read(c.path)) {
            ADD_FAILURE() << "opened: " << what;
        } else if (tty_opened && c.path != "/etc/localtime" && c.path.rfind("/usr/share/zoneinfo/", 0) != 0 &&
                   !terminal_description(c.path)) {
            ADD_FAILURE() << "opened while the program runs: " << what;
        }
    }
    std::printf("traced %zu calls; data files opened:", calls.size());
    for (const auto& [name, n] : data_opened) std::printf(" %s x%d", name.c_str(), n);
    std::printf("\n");
    EXPECT_TRUE(tty_opened);
    EXPECT_EQ(data_opened.size(), std::size(kDataNames)) << "the trace missed readings";
    EXPECT_EQ(listing(data.path()), before) << "the data directory changed";
}

}  // namespace
