// Faulty, odd and changing data files: each reading ends on the error screen or shows the
// bytes by the writing rules, and the program goes on from the menu; nothing crashes or hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/error.h"
#include "support/app_run.h"
#include "support/as_nobody.h"
#include "support/script.h"

using console::attribute_of;
using sim::AppRun;
using sim::open_entry;
using sim::run_all;
using sim::Shown;

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string kEndPrompt = "                        Press ENTER to continue...";

void write_file(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void expect_error_screen(AppRun& r, int code) {
    EXPECT_EQ(sim::shown(r.screen()), Shown::error);
    EXPECT_TRUE(sim::shows(r.screen(), 12, 15, "An ERROR has OCCURRED --- Press ENTER for MENU..."));
    EXPECT_EQ(r.con.events().error_code(), code);
}

// Entry 11 (in ZU11.DAT) is always readable, to show the program still reads after a failure.
void write_entry_11(const sim::DataDir& d) { d.write("ZU11.DAT", sim::crlf({"Q11:", "Matthew 13:47-50", "END"})); }

// After the error screen: Enter leads to menu page 1 (the page for entry 1), and entry 11 reads.
void then_menu_and_entry_11(AppRun& r) {
    r.host.then_type(sim::enter);
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1); });
    r.host.then_type("11" + sim::enter);
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
        EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "Matthew 13:47-50"));
    });
}

// ---------------------------------------------------------------------------------------
// Data files that cannot be opened or read as text files.

struct OpenCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // makes ZU1.DAT (or leaves it out) at the path
    int code;
    bool needs_non_root = false;
};

class Unopenable : public ::testing::TestWithParam<OpenCase> {};

TEST_P(Unopenable, ShowsTheErrorScreenThenTheMenuAndTheNextEntryReads) {
    const OpenCase& c = GetParam();
    sim::DataDir d;
    write_entry_11(d);
    c.make(d.path() / "ZU1.DAT");
    auto body = [&] {
        AppRun r(d.path());
        open_entry(r, 1);
        r.host.check([&] {
            expect_error_screen(r, c.code);
            EXPECT_FALSE(r.con.files().is_open(1)) << "a failed open leaves the number free";
        });
        then_menu_and_entry_11(r);
        run_all(r);
    };
    if (!c.needs_non_root) return body();
    // Root reads a file of mode 000.
    sim::open_to_all(d.path());
    sim::run_without_root(body);
}

const std::string kGoodBlock = sim::crlf({"Q1:", "one", "END"});

INSTANTIATE_TEST_SUITE_P(
    Table, Unopenable,
    ::testing::Values(
        OpenCase{"missing", [](const fs::path&) {}, console::err::file_not_found},
        OpenCase{"dangling_link", [](const fs::path& p) { fs::create_symlink("nowhere.dat", p); },
                 console::err::file_not_found},
        OpenCase{"directory", [](const fs::path& p) { fs::create_directory(p); },
                 console::err::path_file_access_error},
        // A FIFO with no writer must not hang the open; a device would never end a line.
        OpenCase{"fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                 console::err::path_file_access_error},
        OpenCase{"link_to_dev_zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                 console::err::path_file_access_error},
        OpenCase{"mode_000",
                 [](const fs::path& p) {
                     write_file(p, kGoodBlock);
                     fs::permissions(p, fs::perms::none);
                 },
                 console::err::path_file_access_error, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Contents that end a reading on the error screen, or that still read to a normal end.

struct ContentCase {
    const char* name;
    std::string bytes;
    int code;  // 0: the passage ends normally on its first page
};

class Contents : public ::testing::TestWithParam<ContentCase> {};

TEST_P(Contents, EndOnTheErrorScreenOrReadNormally) {
    const ContentCase& c = GetParam();
    sim::DataDir d;
    write_entry_11(d);
    d.write("ZU1.DAT", c.bytes);
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        if (c.code != 0) {
            expect_error_screen(r, c.code);
            EXPECT_TRUE(r.con.files().is_open(1)) << "the failed reading leaves the file open";
        } else {
            EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
            EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "one"));
            EXPECT_TRUE(sim::shows(r.screen(), 24, 30, kEndPrompt));
        }
    });
    then_menu_and_entry_11(r);
    run_all(r);
}

const std::string kMegabyteLine(1 << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    Table, Contents,
    ::testing::Values(
        ContentCase{"empty_file", "", console::err::input_past_end},
        ContentCase{"key_missing", sim::crlf({"Q2:", "two", "END"}), console::err::input_past_end},
        // Unix line ends: the whole file is one line, which is not the key line.
        ContentCase{"lf_line_ends", "Q1:\none\nEND\n", console::err::input_past_end},
        ContentCase{"cr_line_ends", "Q1:\rone\rEND\r", 0},
        ContentCase{"end_without_line_end", "Q1:\r\none\r\nEND", 0},
        // Ctrl+Z ends the file for good: the lines after it are never read.
        ContentCase{"ctrl_z_before_end", "Q1:\r\none\r\n\x1a\r\nEND\r\n", console::err::input_past_end},
        ContentCase{"ctrl_z_before_key", "\x1a\r\nQ1:\r\none\r\nEND\r\n", console::err::input_past_end},
        ContentCase{"ctrl_z_after_end", "Q1:\r\none\r\nEND\r\n\x1a\x1a garbage", 0},
        ContentCase{"nul_in_key", "Q\0" "1:\r\none\r\nEND\r\n"s, 0},
        // Read whole, too long to write: writing it raises error 5.
        ContentCase{"megabyte_line", sim::crlf({"Q1:", kMegabyteLine, "END"}), console::err::illegal_function_call}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MissingEnd, ThePagesShowThenTheReadPastTheEndFailsAndTheNextReadingReopens) {
    std::vector<std::string> lines = {"Q1:"};
    for (int i = 1; i <= 20; ++i) lines.push_back("verse " + std::to_string(i));
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(lines));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
        EXPECT_TRUE(sim::shows(r.screen(), 22, 4, "verse 18"));
        EXPECT_TRUE(sim::shows(r.screen(), 24, 30, "Press F1 for MENU or ENTER for Page 2 ..."));
    });
    r.host.then_type(sim::enter);
    r.host.check([&] {
        expect_error_screen(r, console::err::input_past_end);
        EXPECT_TRUE(r.con.files().is_open(1));
    });
    r.host.then_type(sim::enter);
    // The file left open is closed before it is opened again, not "File already open".
    r.host.then_type("1" + sim::enter);
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::reader);
        EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "verse 1 "));
    });
    run_all(r);
}

// ---------------------------------------------------------------------------------------
// Bytes of a passage line go through the writing rules: control codes act, all else is a glyph.

struct Placed {
    int row, col;
    uint8_t ch;
    int attr = -1;  // -1: not checked
};

struct BytesCase {
    const char* name;
    std::string line;
    std::vector<Placed> cells;
};

class LineBytes : public ::testing::TestWithParam<BytesCase> {};

constexpr int kText = attribute_of(0, 10);   // the first reading's text colour
constexpr int kBlank = attribute_of(11, 10);  // cells blanked at the top of the page

TEST_P(LineBytes, ArePlacedByTheWritingRules) {
    const BytesCase& c = GetParam();
    sim::DataDir d;
    d.write("ZU1.DAT", "Q1:\r\n" + c.line + "\r\nEND\r\n");
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        const auto& s = r.screen();
        ASSERT_TRUE(sim::shows(s, 24, 30, kEndPrompt)) << "the passage's end";
        for (const Placed& p : c.cells) {
            EXPECT_EQ(s.cell(p.row, p.col).ch, p.ch) << "row " << p.row << " column " << p.col;
            if (p.attr >= 0) {
                EXPECT_EQ(s.cell(p.row, p.col).attr, p.attr) << "row " << p.row << " column " << p.col;
            }
        }
    });
    run_all(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineBytes,
    ::testing::Values(
        BytesCase{"nul_dropped", "a\0\0b"s, {{5, 4, 'a'}, {5, 5, 'b'}, {5, 6, ' ', kBlank}}},
        BytesCase{"high_bytes", "\x80\xb3\xdb\xe1\xff", {{5, 4, 0x80}, {5, 5, 0xb3}, {5, 6, 0xdb}, {5, 7, 0xe1}, {5, 8, 0xff, kText}}},
        BytesCase{"del_and_backspace", "a\x7f\x08z", {{5, 4, 'a'}, {5, 5, 0x7f}, {5, 6, 0x08}, {5, 7, 'z'}}},
        BytesCase{"csi", "a\x1b[2Jb", {{5, 4, 'a'}, {5, 5, 27}, {5, 6, '['}, {5, 7, '2'}, {5, 8, 'J'}, {5, 9, 'b'}, {3, 1, 213}}},
        BytesCase{"osc", "\x1b]0;t\x1b\\", {{5, 4, 27}, {5, 5, ']'}, {5, 6, '0'}, {5, 7, ';'}, {5, 8, 't'}, {5, 9, 27}, {5, 10, '\\'}}},
        BytesCase{"bell", "a\x07" "b", {{5, 4, 'a'}, {5, 5, 'b'}, {5, 6, ' ', kBlank}}},
        // Tab blanks are written, in the text colour, up to column 9.
        BytesCase{"tab", "a\tb", {{5, 4, 'a'}, {5, 5, ' ', kText}, {5, 8, ' ', kText}, {5, 9, 'b'}, {5, 10, ' ', kBlank}}},
        BytesCase{"line_feed", "a\nb", {{5, 4, 'a'}, {5, 5, ' ', kBlank}, {6, 1, 'b', kText}}},
        BytesCase{"right_28", "a\x1c" "b", {{5, 4, 'a'}, {5, 5, ' ', kBlank}, {5, 6, 'b'}}},
        BytesCase{"left_29", "ab\x1d" "c", {{5, 4, 'a'}, {5, 5, 'c'}, {5, 6, ' ', kBlank}}},
        BytesCase{"up_30", "a\x1e" "b", {{5, 4, 'a'}, {4, 5, 'b', kText}, {5, 5, ' ', kBlank}}},
        BytesCase{"down_31", "a\x1f" "b", {{5, 4, 'a'}, {6, 5, 'b', kText}, {5, 5, ' ', kBlank}}},
        BytesCase{"home_11", "a\x0b" "Z", {{5, 4, 'a'}, {1, 1, 'Z', kText}}},
        // Form feed blanks rows 1 to 24, the window's frame included.
        BytesCase{"form_feed_12", "a\x0c" "Z", {{1, 1, 'Z'}, {5, 4, ' ', kText}, {3, 1, ' ', kText}, {3, 2, ' '}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// The data file changes under the open file: the reading goes on or fails, and never crashes.

struct ChangeCase {
    const char* name;
    size_t filler;  // bytes of lines before the key line, passed over by the search
    std::function<void(const fs::path&)> change;
    int code;  // the error the reading ends with; 0: it reads to its END and the menu follows
};

class ChangedWhileOpen : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangedWhileOpen, EndsOnTheErrorScreenOrAtThePassagesEnd) {
    const ChangeCase& c = GetParam();
    std::vector<std::string> lines;
    // Filler lines of 64 bytes with their line end put page 1's end near the file's 64 KiB mark.
    for (size_t n = 0; n < c.filler / 64; ++n) lines.push_back(std::string(62, 'f'));
    lines.push_back("Q1:");
    for (int i = 1; i <= 40; ++i) lines.push_back("verse " + std::to_string(i));
    lines.push_back("END");
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(lines));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        ASSERT_EQ(sim::shown(r.screen()), Shown::reader);
        c.change(d.path() / "ZU1.DAT");
    });
    r.host.each_time(r.showing(Shown::reader), sim::enter, "the rest of the passage");
    r.host.check([&] {
        if (c.code != 0) {
            expect_error_screen(r, c.code);
        } else {
            EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
            EXPECT_FALSE(r.con.files().is_open(1)) << "the passage's end closes the file";
        }
    });
    r.host.each_time(r.showing(Shown::error), sim::enter, "the error screen");
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1); });
    run_all(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedWhileOpen,
    ::testing::Values(
        // What the read buffer already holds is read on; the file itself is read no further.
        ChangeCase{"truncated_small", 0, [](const fs::path& p) { fs::resize_file(p, 0); }, 0},
        // The buffer's next fill finds three bytes, then the end without an END line.
        ChangeCase{"truncated_past_the_read_buffer", 64 * 1024 - 256,
                   [](const fs::path& p) { fs::resize_file(p, 64 * 1024 + 3); }, console::err::input_past_end},
        // Rewritten in place: the rest of the file is one line too long to write.
        ChangeCase{"grown_with_garbage", 64 * 1024 - 256,
                   [](const fs::path& p) { write_file(p, std::string(200 * 1024, '\x1b')); },
                   console::err::illegal_function_call},
        // The open file is the old one, whatever the name now stands for.
        ChangeCase{"replaced_by_rename", 64 * 1024 - 256,
                   [](const fs::path& p) {
                       write_file(p.string() + ".new", sim::crlf({"Q1:", "other", "END"}));
                       fs::rename(p.string() + ".new", p);
                   },
                   0},
        ChangeCase{"removed", 64 * 1024 - 256, [](const fs::path& p) { fs::remove(p); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
