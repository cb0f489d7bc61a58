// The passage reader on the virtual terminal: pages, prompts, notices, section colours,
// the key search and reading again after F1, mostly with small fixture data files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "support/app_run.h"
#include "support/script.h"

using console::attribute_of;
using sim::AppRun;
using sim::open_entry;
using sim::run_all;
using sim::Shown;

namespace {

const std::string kNotice = " *** SEARCHING *** ";
const std::string kEndPrompt = "                        Press ENTER to continue...";
const std::string kTitle1 = " Lamp Under a Basket ";  // entry 1's window title
constexpr int kPageRows = 18;

std::string next_page_prompt(int page) {
    return "Press F1 for MENU or ENTER for Page " + std::to_string(page) + " ...";
}

// The character codes of a row's cells, columns from..to.
std::string codes(const console::Screen& s, int row, int from, int to) {
    std::string out;
    for (int c = from; c <= to; ++c) out += static_cast<char>(s.cell(row, c).ch);
    return out;
}

bool blank(const console::Screen& s, int row, int from, int to) {
    return codes(s, row, from, to) == std::string(to - from + 1, ' ');
}

std::vector<std::string> verses(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("verse " + std::to_string(i));
    return out;
}

std::vector<std::string> block(const std::string& key, std::vector<std::string> lines) {
    lines.insert(lines.begin(), key);
    lines.push_back("END");
    return lines;
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---------------------------------------------------------------------------------------
// Paging: a passage of n lines "verse 1".."verse n" as entry 1, read to its end.

// What page `page` of such a passage shows once it waits for Enter.
void expect_page(const console::Screen& s, int lines, int page) {
    SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(lines) + " lines");
    const int first = kPageRows * (page - 1) + 1;
    const int count = std::min(kPageRows, lines - first + 1);
    const bool last = count < kPageRows;  // a full page always asks for the next one
    // Columns 3 to 78 of rows 4 to 24 are blanked in 11 on 10 at the top of every page.
    for (int row = 4; row <= 24; ++row) {
        EXPECT_EQ(s.cell(row, 3), (console::Cell{' ', attribute_of(11, 10)})) << "row " << row;
    }
    for (int row = 5; row <= 22; ++row) {
        int i = row - 5;
        if (i < count) {
            std::string line = "verse " + std::to_string(first + i);
            EXPECT_EQ(codes(s, row, 4, 3 + line.size()), line) << "row " << row;
            EXPECT_EQ(s.cell(row, 4 + line.size()).ch, ' ') << "row " << row;
        } else if (!(row == 12 && count == 0) && !(row == 5 && page == 1)) {
            EXPECT_TRUE(blank(s, row, 3, 78)) << "row " << row << ": " << sim::row_text(s, row);
        }
    }
    // The searching notice stands on the first page only (its lines here are too short to cover it).
    if (page == 1) {
        EXPECT_EQ(codes(s, 5, 30, 48), kNotice);
        EXPECT_EQ(s.cell(5, 30).attr, attribute_of(20, 10));
    } else {
        EXPECT_TRUE(blank(s, 5, 30, 48));
    }
    if (count == 0) {
        const std::string notice = "END OF [" + kTitle1 + "]";
        EXPECT_EQ(codes(s, 12, 25, 24 + notice.size()), notice);
        // "END OF " in black, the bracketed title in blinking black.
        for (size_t i = 0; i < notice.size(); ++i)
            EXPECT_EQ(s.cell(12, 25 + i).attr, attribute_of(i < 7 ? 0 : 16, 10)) << "notice column " << 25 + i;
        EXPECT_TRUE(blank(s, 12, 25 + notice.size(), 78));
    } else {
        EXPECT_NE(codes(s, 12, 25, 32), "END OF [");
    }
    // write_integer puts a blank on each side of the number.
    if (page == 1 && !last) {
        EXPECT_TRUE(sim::shows(s, 24, 30, "Press F1 for MENU or ENTER for Page 2 ...   "));
    }
    if (page == 9 && !last) {
        EXPECT_TRUE(sim::shows(s, 24, 30, "Press F1 for MENU or ENTER for Page 10 ...  "));
    }
    const std::string prompt = last ? kEndPrompt : next_page_prompt(page + 1);
    EXPECT_EQ(codes(s, 24, 30, 29 + prompt.size()), prompt);
    for (size_t i = 0; i < prompt.size(); ++i)
        ASSERT_EQ(s.cell(24, 30 + i).attr, attribute_of(15, 10)) << "steady prompt, column " << 30 + i;
    if (last) {
        EXPECT_EQ(codes(s, 24, 69, 79), "continue...") << "the end prompt ends in column 79";
    } else {
        EXPECT_TRUE(blank(s, 24, 30 + prompt.size(), 78));
    }
    EXPECT_EQ(s.cell(24, 80).ch, 179) << "the frame's right side is untouched";
}

class Paging : public ::testing::TestWithParam<int> {};

TEST_P(Paging, EachPageShowsItsLinesNoticesAndPrompt) {
    const int lines = GetParam();
    const int pages = lines / kPageRows + 1;
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(block("Q1:", verses(lines))));
    AppRun r(d.path());
    open_entry(r, 1);
    for (int page = 1; page <= pages; ++page) {
        // Every prompt blinks for its pause before it turns steady.
        const std::string prompt = page == pages ? kEndPrompt : next_page_prompt(page + 1);
        r.host.when(
            [&r, prompt] {
                const auto& s = r.screen();
                const int last_col = 29 + static_cast<int>(prompt.size());
                return !r.host.waiting_for_key() && sim::shows(s, 24, 30, prompt) &&
                       s.cell(24, 30).attr == attribute_of(31, 10) && s.cell(24, last_col).attr == attribute_of(31, 10);
            },
            "", "page " + std::to_string(page) + "'s blinking prompt");
        r.host.check([&r, lines, page] {
            ASSERT_EQ(sim::shown(r.screen()), Shown::reader);
            expect_page(r.screen(), lines, page);
            EXPECT_TRUE(r.con.files().is_open(1));
        });
        r.host.then_type(sim::enter);
    }
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
        EXPECT_FALSE(r.con.files().is_open(1));
    });
    run_all(r);
}

// 163 lines: page 10's prompt, on page 9, is one character longer (" 10 ").
INSTANTIATE_TEST_SUITE_P(Lines, Paging, ::testing::Values(0, 1, 17, 18, 19, 36, 163),
                         [](const auto& info) { return "lines_" + std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// The searching notice is never erased on its own: the first line covers only what it reaches.

class SearchingNotice : public ::testing::TestWithParam<int> {};

TEST_P(SearchingNotice, KeepsTheColumnsTheFirstLineDoesNotReach) {
    const int length = GetParam();
    const std::string first(length, 'x');
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(block("Q1:", {first, "second"})));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        const auto& s = r.screen();
        const int end = 3 + length;  // the line's last column
        for (int col = 30; col <= 48; ++col) {
            if (col <= end) {
                EXPECT_EQ(s.cell(5, col).ch, 'x') << "column " << col;
                EXPECT_EQ(s.cell(5, col).attr, attribute_of(0, 10)) << "column " << col;
            } else {
                EXPECT_EQ(s.cell(5, col).ch, static_cast<uint8_t>(kNotice[col - 30])) << "column " << col;
                EXPECT_EQ(s.cell(5, col).attr, attribute_of(20, 10)) << "column " << col;
            }
        }
        EXPECT_EQ(codes(s, 6, 4, 9), "second");
    });
    run_all(r);
}

INSTANTIATE_TEST_SUITE_P(FirstLineLength, SearchingNotice, ::testing::Values(10, 30, 43, 44, 45, 60),
                         [](const auto& info) { return "length_" + std::to_string(info.param); });

// ---------------------------------------------------------------------------------------
// Section header lines and the text colour.

struct Coloured {
    std::string line;
    int colour;
};

// In order, one passage: the colour each line is shown in.
const std::vector<Coloured> kHeaderLines = {
    {"Before any header", 0},  // the text colour starts at 0
    {"Matthew 5:14-16", 11},
    {"MARK in capitals", 11},
    {"mark in lower case", 11},
    {"Mar", 11},
    {" Mark after a blank", 11},
    {"Mark", 0},
    {"as Luke tells it", 0},
    {"Luke 8:16,17", 1},
    {"Matthe", 1},
    {"LUKE", 1},
    {"luke", 1},
    {"Markedly", 0},
    {"Lukewarm", 1},
    {"Matthews", 11},
    {"plain again", 11},
};

void expect_line_colour(const console::Screen& s, int row, const Coloured& c) {
    EXPECT_EQ(codes(s, row, 4, 3 + c.line.size()), c.line) << "row " << row;
    for (size_t i = 0; i < c.line.size(); ++i)
        ASSERT_EQ(s.cell(row, 4 + i).attr, attribute_of(c.colour, 10)) << '"' << c.line << "\" column " << 4 + i;
}

TEST(SectionColours, HeaderLinesSwitchByTheirLeadingBytesOnly) {
    std::vector<std::string> lines;
    for (const auto& c : kHeaderLines) lines.push_back(c.line);
    sim::DataDir d;
    // An earlier block's header lines are passed over by the search and change nothing.
    d.write("ZU1.DAT", sim::crlf(joined(block("Q2:", {"Matthew 7:24-27", "Luke 6:47-49"}), block("Q1:", lines))));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        for (size_t i = 0; i < kHeaderLines.size(); ++i) expect_line_colour(r.screen(), 5 + i, kHeaderLines[i]);
    });
    run_all(r);
}

TEST(SectionColours, TheTextColourCarriesAcrossPagesAndIntoTheNextReading) {
    // Entry 1 ends in Luke's colour at the foot of page 1; entry 3 opens without a header.
    std::vector<std::string> one = verses(17);
    one.push_back("Luke 11:33-36");
    one.push_back("on page two");
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(joined(block("Q1:", one), block("Q3:", {"no header here", "Mark 2:21", "x"}))));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        expect_line_colour(r.screen(), 5, {"verse 1", 0});
        expect_line_colour(r.screen(), 22, {"Luke 11:33-36", 1});
    });
    r.host.then_type(sim::enter);
    r.host.check([&] { expect_line_colour(r.screen(), 5, {"on page two", 1}); });
    r.host.then_type(sim::enter);  // the end: menu page 1
    r.host.then_type("3" + sim::enter);
    r.host.check([&] {
        expect_line_colour(r.screen(), 5, {"no header here", 1});
        expect_line_colour(r.screen(), 6, {"Mark 2:21", 0});
        expect_line_colour(r.screen(), 7, {"x", 0});
    });
    run_all(r);
}

// ---------------------------------------------------------------------------------------
// Only the exact line "END" ends a passage.

TEST(EndLine, OnlyTheExactLineEndsThePassage) {
    const std::vector<std::string> lookalikes = {" END", "END ", "end", "End", "ENDE", "END."};
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(joined(block("Q1:", lookalikes), {"never read", "END"})));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        const auto& s = r.screen();
        for (size_t i = 0; i < lookalikes.size(); ++i)
            EXPECT_EQ(codes(s, 5 + i, 4, 3 + lookalikes[i].size()), lookalikes[i]) << "row " << 5 + i;
        EXPECT_TRUE(blank(s, 5 + lookalikes.size(), 3, 78));
        EXPECT_TRUE(sim::shows(s, 24, 30, kEndPrompt));
    });
    r.host.then_type(sim::enter);
    run_all(r);
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
}

// ---------------------------------------------------------------------------------------
// The search compares whole lines, byte by byte.

struct KeyCase {
    const char* name;
    std::vector<std::string> file;
    std::string first_line;  // empty: the search fails and the error screen follows
};

class KeySearch : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeySearch, MatchesTheWholeKeyLineOnly) {
    const KeyCase& c = GetParam();
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(c.file));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        const auto& s = r.screen();
        if (c.first_line.empty()) {
            EXPECT_EQ(sim::shown(s), Shown::error);
            EXPECT_EQ(r.con.events().error_code(), 62) << "input past end of file";
        } else {
            ASSERT_EQ(sim::shown(s), Shown::reader);
            EXPECT_EQ(codes(s, 5, 4, 3 + c.first_line.size()), c.first_line);
        }
    });
    run_all(r);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeySearch,
    ::testing::Values(KeyCase{"longer_key_first", joined(block("Q10:", {"ten"}), block("Q1:", {"one"})), "one"},
                      KeyCase{"key_as_prefix", block("Q1:x", {"no"}), ""},
                      KeyCase{"trailing_blank", block("Q1: ", {"no"}), ""},
                      KeyCase{"leading_blank", block(" Q1:", {"no"}), ""},
                      KeyCase{"lower_case_q", block("q1:", {"no"}), ""},
                      KeyCase{"leading_zero", block("Q01:", {"no"}), ""},
                      KeyCase{"first_match_wins", joined(block("Q1:", {"first"}), block("Q1:", {"second"})),
                              "first"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Reading again after F1 opens the file afresh and searches from its first line.

TEST(ReadingAgain, AfterF1TheFileIsReopenedAndSearchedFromTheStart) {
    sim::DataDir d;
    // Entry 3's block lies before entry 5's: a search that went on from where F1 left
    // entry 5 would never find it.
    d.write("ZU1.DAT", sim::crlf(joined(block("Q3:", {"three"}), block("Q5:", verses(40)))));
    AppRun r(d.path());
    open_entry(r, 5);
    r.host.then_type(sim::enter);  // page 2
    r.host.check([&] { EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "verse 19")); });
    r.host.then_type(sim::f(1));
    r.host.check([&] {
        EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
        EXPECT_TRUE(r.con.files().is_open(1)) << "F1 leaves the data file open";
    });
    r.host.then_type("5" + sim::enter);
    r.host.check([&] {
        const auto& s = r.screen();
        ASSERT_EQ(sim::shown(s), Shown::reader);
        EXPECT_EQ(codes(s, 5, 4, 10), "verse 1");
        EXPECT_EQ(codes(s, 5, 30, 48), kNotice) << "a fresh reading searches again";
        EXPECT_TRUE(sim::shows(s, 24, 30, next_page_prompt(2)));
    });
    r.host.then_type(sim::f(1));
    r.host.then_type("3" + sim::enter);
    r.host.check([&] {
        ASSERT_EQ(sim::shown(r.screen()), Shown::reader);
        EXPECT_EQ(codes(r.screen(), 5, 4, 8), "three");
    });
    r.host.then_type(sim::enter);
    run_all(r);
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
    EXPECT_FALSE(r.con.files().is_open(1));
}

// ---------------------------------------------------------------------------------------
// Lines longer than the window are neither cut nor wrapped by the reader; the write rules place them.

TEST(LineWidth, LongLinesArePlacedByTheWriteRulesAndTakeOneTextRowEach) {
    sim::DataDir d;
    d.write("ZU1.DAT", sim::crlf(block("Q1:", {std::string(76, 'a'), std::string(77, 'b'), std::string(78, 'c'), "d"})));
    AppRun r(d.path());
    open_entry(r, 1);
    r.host.check([&] {
        const auto& s = r.screen();
        EXPECT_EQ(codes(s, 5, 4, 79), std::string(76, 'a'));
        EXPECT_EQ(s.cell(5, 80).ch, 179) << "76 characters stay inside the frame";
        EXPECT_EQ(codes(s, 6, 4, 80), std::string(77, 'b')) << "77 characters reach the frame column";
        // 78 characters do not fit from column 4: they start on the next row, at column 1,
        // and the next line, one text row on, is written over them.
        EXPECT_TRUE(blank(s, 7, 3, 78));
        EXPECT_EQ(codes(s, 8, 1, 78), "ccc" + std::string("d") + std::string(74, 'c'));
        EXPECT_TRUE(blank(s, 9, 3, 78));
        EXPECT_TRUE(sim::shows(s, 24, 30, kEndPrompt));
    });
    run_all(r);
}

// ---------------------------------------------------------------------------------------
// The bundled entry 5, read to its end.

std::vector<std::string> bundled_passage(const std::string& file, const std::string& key) {
    std::ifstream in(std::string(TOLVANES_SOURCE_DIR "/data/") + file, std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::string> lines, passage;
    for (size_t pos = 0; pos < bytes.size();) {
        size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        lines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    auto it = std::find(lines.begin(), lines.end(), key);
    if (it == lines.end()) return {};
    for (++it; it != lines.end() && *it != "END"; ++it) passage.push_back(*it);
    return passage;
}

TEST(BundledData, Entry5ReadsToItsEndOnSevenPagesAndReturnsToMenuPage1) {
    const std::vector<std::string> passage = bundled_passage("ZU1.DAT", "Q5:");
    ASSERT_EQ(passage.size(), 120u) << "the bundled text of entry 5 changed";
    const int pages = static_cast<int>(passage.size()) / kPageRows + 1;
    ASSERT_EQ(pages, 7);
    AppRun r;
    open_entry(r, 5);
    for (int page = 1; page <= pages; ++page) {
        r.host.check([&r, &passage, page, pages] {
            SCOPED_TRACE("page " + std::to_string(page));
            const auto& s = r.screen();
            ASSERT_EQ(sim::shown(s), Shown::reader);
            EXPECT_EQ(codes(s, 3, 2, 14), "[ The Sower ]");
            const size_t first = kPageRows * (page - 1);
            const size_t count = std::min<size_t>(kPageRows, passage.size() - first);
            for (size_t i = 0; i < count; ++i) {
                const std::string& line = passage[first + i];
                EXPECT_EQ(codes(s, 5 + i, 4, 3 + line.size()), line) << "row " << 5 + i;
            }
            EXPECT_TRUE(sim::shows(s, 24, 30, page == pages ? kEndPrompt : next_page_prompt(page + 1)));
        });
        r.host.then_type(sim::enter);
    }
    run_all(r);
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
    EXPECT_FALSE(r.con.files().is_open(1));
}

// Every page of every bundled entry: the reader blanks only columns 3 to 78 before a page,
// so a line that reached column 79 (or anything in column 2) would stay on later pages.
class BundledEntry : public ::testing::TestWithParam<int> {};

TEST_P(BundledEntry, EveryPageLeavesColumns2And79Blank) {
    const int entry = GetParam();
    const app::CatalogueEntry& e = app::catalogue_entry(entry);
    const std::vector<std::string> passage = bundled_passage(std::string(e.data_file), std::string(e.key_line));
    ASSERT_FALSE(passage.empty()) << e.key_line << " not in " << e.data_file;
    const int pages = static_cast<int>(passage.size()) / kPageRows + 1;

    AppRun r;
    std::vector<int> pages_seen;  // each page once, in the order shown
    r.host.on_wait = [&, track = r.host.on_wait] {
        track();
        const auto& s = r.screen();
        if (!r.host.waiting_for_key() || sim::shown(s) != Shown::reader) return;
        int page = 0;
        for (int p = 1; p <= pages && page == 0; ++p)
            if (sim::shows(s, 24, 30, p == pages ? kEndPrompt : next_page_prompt(p + 1))) page = p;
        if (page == 0 || (!pages_seen.empty() && pages_seen.back() == page)) return;
        pages_seen.push_back(page);
        for (int row = 5; row <= 22; ++row) {
            EXPECT_EQ(s.cell(row, 2).ch, ' ') << "page " << page << ", row " << row << ", column 2";
            EXPECT_EQ(s.cell(row, 79).ch, ' ') << "page " << page << ", row " << row << ", column 79";
        }
    };
    open_entry(r, entry);
    r.host.each_time(r.waiting_on(Shown::reader), sim::enter, "Enter on each page");
    run_all(r);
    std::vector<int> all_pages;
    for (int p = 1; p <= pages; ++p) all_pages.push_back(p);
    EXPECT_EQ(pages_seen, all_pages);
    EXPECT_NE(sim::shown(r.screen()), Shown::reader);
}

INSTANTIATE_TEST_SUITE_P(AllEntries, BundledEntry, ::testing::Range(1, 40),
                         [](const auto& info) { return "Q" + std::to_string(info.param); });

}  // namespace
