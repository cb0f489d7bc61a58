// The terminfo reader must agree with the curses library on what each terminal declares.
#include <curses.h>
#include <term.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "console/terminfo.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

#undef lines
#undef columns

using console::TermInfo;

namespace {

std::string curses_text(const char* cap) {
    const char* s = tigetstr(cap);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string("<absent>") : std::string(s);
}

std::string ours(const std::optional<std::string>& s) { return s ? *s : std::string("<absent>"); }

std::string entry_bytes(const char* term) {
    std::ifstream in(std::string("/lib/terminfo/") + term[0] + "/" + term, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

class TermInfoAgrees : public testing::TestWithParam<const char*> {};

TEST_P(TermInfoAgrees, WithCurses) {
    const char* name = GetParam();
    int err = 0;
    if (setupterm(name, -1, &err) != 0) GTEST_SKIP() << "no terminfo entry for " << name;
    auto t = TermInfo::load(name);
    ASSERT_TRUE(t.has_value());
    const std::pair<const char*, TermInfo::Flag> flags[] = {
        {"am", TermInfo::Flag::am}, {"xenl", TermInfo::Flag::xenl}, {"bce", TermInfo::Flag::bce}};
    for (auto [cap, which] : flags) EXPECT_EQ(t->flag(which), tigetflag(cap) == 1) << cap;
    const std::pair<const char*, TermInfo::Text> texts[] = {
        {"rep", TermInfo::Text::rep},      {"acsc", TermInfo::Text::acsc},
        {"smacs", TermInfo::Text::smacs}, {"rmacs", TermInfo::Text::rmacs},
        {"enacs", TermInfo::Text::enacs},
    };
    for (auto [cap, which] : texts) EXPECT_EQ(ours(t->text(which)), curses_text(cap)) << cap;
    for (const char* ext : {"RGB", "Tc", "XT", "AX"}) EXPECT_EQ(t->extended_flag(ext), tigetflag(ext) == 1) << ext;
    for (const char* ext : {"Ss", "Se", "Cs", "E3", "kDC3", "kUP5", "kpZRO", "xm", "smxx"})
        EXPECT_EQ(ours(t->extended_text(ext)), curses_text(ext)) << ext;
    del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Terms, TermInfoAgrees,
                         testing::Values("xterm", "xterm-256color", "xterm-direct", "screen", "screen-256color",
                                         "tmux-256color", "linux", "vt100", "dumb"),
                         [](const auto& info) { return sim::case_name(info.param); });

TEST(TermInfo, RefusesNamesThatAreNotPlainNames) {
    for (const char* bad : {"", "../x/xterm", "x/../../etc", ".hidden"})
        EXPECT_FALSE(TermInfo::load(bad).has_value()) << bad;
    EXPECT_FALSE(TermInfo::load("no-such-terminal-name").has_value());
}

TEST(TermInfo, TruncatedOrBrokenEntriesNeverReadPastTheirEnd) {
    const std::string whole = entry_bytes("xterm-256color");
    ASSERT_GT(whole.size(), 100u);
    ASSERT_TRUE(TermInfo::parse(whole).has_value());
    // Every prefix either parses (the extended part may be cut) or is refused; the
    // sanitizers catch any read beyond the bytes given.
    for (size_t n = 0; n < whole.size(); n += 7) {
        auto t = TermInfo::parse(std::string_view(whole).substr(0, n));
        if (n < 12) {
            EXPECT_FALSE(t.has_value()) << n;
        }
    }
    std::string bad_magic = whole;
    bad_magic[0] = 'x';
    EXPECT_FALSE(TermInfo::parse(bad_magic).has_value());
}

// Only regular files of an entry's size are read: a FIFO (which would wait for a writer
// forever), a device or a huge file in an entry's place is passed over, and the next
// directory is looked in.
TEST(TermInfo, OnlyRegularFilesOfAnEntrysSizeAreRead) {
    sim::TempDir first("terminfo"), second("terminfo");
    const std::string whole = entry_bytes("xterm-256color");
    std::filesystem::create_directories(second.path() / "x");
    std::ofstream(second.path() / "x" / "xterm-256color", std::ios::binary) << whole;
    std::filesystem::create_directories(first.path() / "x");
    const std::filesystem::path entry = first.path() / "x" / "xterm-256color";
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0); }},
        {"a device", [&] { std::filesystem::create_symlink("/dev/zero", entry); }},
        {"a directory", [&] { std::filesystem::create_directory(entry); }},
        {"too large", [&] { std::ofstream(entry, std::ios::binary) << whole << std::string(1 << 17, '\0'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(entry);
        c.make();
        EXPECT_FALSE(TermInfo::load_from("xterm-256color", {first.str()}).has_value());
        const auto t = TermInfo::load_from("xterm-256color", {first.str(), second.str()});
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->number(TermInfo::Number::colors), 256);
    }
}

TEST(TermInfo, ColoursAreReadFromTheNumbers) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"xterm-256color", 256}, {"xterm", 8}, {"vt100", std::nullopt}, {"linux", 8}, {"xterm-direct", 16777216}};
    for (auto [term, colours] : cases) {
        const auto t = TermInfo::load(term);
        ASSERT_TRUE(t.has_value()) << term;
        EXPECT_EQ(t->number(TermInfo::Number::colors), colours) << term;
    }
}
