// The terminfo reader must agree with the curses library on what each terminal declares.
#include <curses.h>
#include <term.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/terminfo.h"
#include "support/case_name.h"

#undef lines
#undef columns

using console::TermInfo;

namespace {

// tigetstr returns null for a capability that is absent and -1 for a name that is not a string
// capability. Both become one marker, which keeps them apart from a capability that is present but
// empty.
std::string curses_text(const char* cap) {
    const char* s = tigetstr(cap);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? std::string("<absent>") : std::string(s);
}

std::string ours(const std::optional<std::string>& s) { return s ? *s : std::string("<absent>"); }

// Entries lie in a directory named by their first letter, as in x/xterm-256color. A file that
// cannot be opened gives an empty string, which the size check in the caller turns into a failure.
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
    // Must come first, since tigetflag and tigetstr read the terminal it makes current. Passing
    // &err makes it return on failure instead of ending the process.
    if (setupterm(name, -1, &err) != 0) GTEST_SKIP() << "no terminfo entry for " << name;
    auto t = TermInfo::load(name);
    ASSERT_TRUE(t.has_value());
    const std::pair<const char*, TermInfo::Flag> flags[] = {
        {"am", TermInfo::Flag::am}, {"xenl", TermInfo::Flag::xenl}, {"bce", TermInfo::Flag::bce}};
    // tigetflag gives -1 for a name that is not a flag, so only 1 counts as set.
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
    // Frees the entry setupterm loaded before the next terminal is set up.
    del_curterm(cur_term);
}

INSTANTIATE_TEST_SUITE_P(Terms, TermInfoAgrees,
                         testing::Values("xterm", "xterm-256color", "xterm-direct", "screen", "screen-256color",
                                         "tmux-256color", "linux", "vt100", "dumb"),
                         [](const auto& info) { return sim::case_name(info.param); });

TEST(TermInfo, RefusesNamesThatAreNotPlainNames) {
    // A name becomes part of a file path, so slashes and a leading dot are refused.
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
        // The header is six 16-bit numbers, 12 bytes; of the lengths tried, 0 and 7 fall short of
        // it.
        if (n < 12) {
            EXPECT_FALSE(t.has_value()) << n;
        }
    }
    std::string bad_magic = whole;
    // The untouched entry parsed above, so the refusal can only come from this byte.
    bad_magic[0] = 'x';
    EXPECT_FALSE(TermInfo::parse(bad_magic).has_value());
}
