// The catalogue, the menu pages' tables and prompts, and the fixed screens' key cells.
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "app/menu_rows.h"
#include "app/text.h"
#include "support/app_run.h"
#include "support/script.h"

using sim::AppRun;
using sim::Shown;

namespace {

TEST(MenuTables, EveryRowIsEightyCodePageCharactersWithTheColumnsInPlace) {
    // Indexed by page - 1. The counts take in the frame rows, so page 3's 13 rows run from its top
    // frame at index 0 to its bottom frame at index 12.
    const size_t rows[] = {21, 19, 13};
    for (int page = 1; page <= 3; ++page) {
        const std::vector<std::string> table = app::menu_rows(page);
        ASSERT_EQ(table.size(), rows[page - 1]) << "page " << page;
        for (const std::string& row : table) {
            // A box character takes three bytes in UTF-8 but one in code page 437, so only after
            // this conversion does byte n - 1 stand for screen column n.
            std::string bytes = app::cp437(row);
            // Fatal rather than EXPECT, because the checks below index up to bytes[79].
            ASSERT_EQ(bytes.size(), 80u) << row;
            // Column rules: 47, 58 and 69 carry the single rule (or its joins), 1 and 80 the double line.
            for (int col : {47, 58, 69})
                EXPECT_NE(bytes[col - 1], ' ') << "page " << page << ": " << row;
            EXPECT_NE(bytes[0], ' ');
            EXPECT_NE(bytes[79], ' ');
        }
        // This compares the UTF-8 row, not the converted bytes. The blank after the page number
        // keeps "Page 1" from also matching a longer number.
        EXPECT_TRUE(table[1].starts_with("║   TOLVANES of JESUS CHRIST      Page " + std::to_string(page) + " "));
    }
}

TEST(MenuTables, EachEntryNumberStandsOnItsRowOfItsPage) {
    for (const app::CatalogueEntry& e : app::catalogue()) {
        bool found = false;
        // The page comes from menu_page_of, so an entry fails here if either its page range or its
        // drawn row is off.
        for (const std::string& row : app::menu_rows(app::menu_page_of(e.number))) {
            std::string bytes = app::cp437(row);
            // The number field is three characters in columns 3 to 5: entry 2 gives " 2)" and
            // entry 22 gives "22)". A row that continues a wrapped title has blanks there and
            // matches no entry.
            std::string number = (e.number < 10 ? " " : "") + std::to_string(e.number) + ")";
            if (bytes.substr(2, 3) == number) found = true;
        }
        EXPECT_TRUE(found) << "entry " << e.number;
    }
}

struct TitleCase {
    int number;
    std::string_view window_title;
};

TEST(Catalogue, KeysAndTheWindowTitlesThatDifferFromTheMenuRows) {
    ASSERT_EQ(app::catalogue().size(), 39u);
    for (const app::CatalogueEntry& e : app::catalogue()) {
        EXPECT_EQ(e.key_line, "Q" + std::to_string(e.number) + ":");
        // The blanks at both ends belong to the title: the reader puts it between brackets as it
        // is, giving "[ The Absent Householder ]".
        EXPECT_TRUE(e.window_title.starts_with(' ') && e.window_title.ends_with(' ')) << e.number;
    }
    // Compared exactly, inner blanks included, as in entry 38. Entry 1's menu row says "the
    // Basket" where its window says "a Basket", so neither text can be derived from the other.
    const TitleCase cases[] = {
        {1, " Lamp Under a Basket "},
        {2, " A Wise Man Builds on Rock, Foolish Man on Sand "},
        {10, " The Pearl of Great Price "},
        {22, " The Absent Householder "},
        {38, " The Pharisee and the Tax  Collector "},
    };
    for (const TitleCase& c : cases) EXPECT_EQ(app::catalogue_entry(c.number).window_title, c.window_title);
}

TEST(MenuPage, ChoosingAnEntryReadsItsPassageUnderItsWindowTitle) {
    // The neighbours' blocks around entry 22's show whether its own key line was searched for.
    sim::DataDir d;
    // Entry 22 is looked up in ZU20.DAT, the file for entries 20 to 30, so the passage has to be
    // written under that name.
    d.write("ZU20.DAT", sim::crlf({"Q21:", "twenty-one", "END", "Q22:", "twenty-two", "END", "Q23:", "twenty-three", "END"}));
    AppRun r(d.path());
    sim::open_entry(r, 22);
    // The checks run during the scripted run, while the reader is up. A failing ASSERT leaves only
    // this lambda, so run_all below is still reached.
    r.host.check([&] {
        ASSERT_EQ(sim::shown(r.screen()), Shown::reader);
        EXPECT_TRUE(sim::shows(r.screen(), 3, 2, "[ The Absent Householder ]═")) << sim::row_text(r.screen(), 3);
        EXPECT_TRUE(sim::shows(r.screen(), 5, 4, "twenty-two "));
    });
    sim::run_all(r);
}

struct PageCase {
    int selection;
    int page;
};

TEST(Catalogue, PagesListTheirRangesAndEveryNumberHasAPageToReturnTo) {
    // Out of range: 0 after a page is drawn, and what a handler may see of a rejected answer.
    const PageCase cases[] = {{-20, 1}, {0, 1}, {1, 1}, {15, 1}, {16, 2}, {30, 2}, {31, 3}, {39, 3}, {40, 3}, {32767, 3}};
    for (const PageCase& c : cases) EXPECT_EQ(app::menu_page_of(c.selection), c.page) << c.selection;
    // Carries the first number the next page must start with: 1, then 16, 31 and finally 40. A gap
    // or an overlap between two pages breaks the chain at the page where it occurs.
    int next = 1;
    for (const app::MenuPageRange& p : app::menu_pages()) {
        auto entries = app::entries_on_page(p.page);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries.front().number, next) << "page " << p.page;
        EXPECT_EQ(entries.back().number, p.last) << "page " << p.page;
        next = p.last + 1;
    }
    EXPECT_EQ(next, 40);
    // Unlike menu_page_of, which brings any number to a page, looking up an entry outside 1 to 39
    // throws.
    EXPECT_THROW(app::catalogue_entry(0), std::out_of_range);
    EXPECT_THROW(app::catalogue_entry(40), std::out_of_range);
}

TEST(Catalogue, EachEntryNamesTheDataFileThatHoldsIt) {
    // The files divide the entries at 10/11, 19/20 and 30/31, which is not where the pages divide:
    // ZU11.DAT holds 15 from page 1 and 19 from page 2.
    const std::pair<int, std::string_view> cases[] = {{1, "ZU1.DAT"},   {10, "ZU1.DAT"},  {11, "ZU11.DAT"},
                                                      {15, "ZU11.DAT"}, {19, "ZU11.DAT"}, {20, "ZU20.DAT"},
                                                      {30, "ZU20.DAT"}, {31, "ZU31.DAT"}, {39, "ZU31.DAT"}};
    for (auto [entry, file] : cases) EXPECT_EQ(app::catalogue_entry(entry).data_file, file) << entry;
}

struct RowCase {
    int page;
    size_t index;  // from the top frame
    std::string_view text;
};

// The rows drawn from the catalogue, where a title wraps, a gospel has two passages, a
// number has two digits, and at the frame.
TEST(MenuTables, RowsAreDrawnFromTheCatalogueToTheLetter) {
    // An entry needing more room continues on a row without a number: entry 1's second Luke
    // passage stands alone at index 4, and entry 2's title runs on at index 6.
    const RowCase cases[] = {
        {1, 0, "╔═════════════════════════════════════════════╤══════════╤══════════╤══════════╗"},
        {1, 3, "║  1) Lamp Under the Basket                   │  5:14-16 │  4:21,22 │  8:16,17 ║"},
        {1, 4, "║                                             │          │          │ 11:33-36 ║"},
        {1, 5, "║  2) A Wise Man Builds on Rock and A Foolish │  7:24-27 │          │  6:47-49 ║"},
        {1, 6, "║     Man Builds on Sand                      │          │          │          ║"},
        {1, 9, "║  5) The Sower                               │ 13:3-23  │  4:2-20  │  8:4-15  ║"},
        {2, 2, "╠═════════════════════════════════════════════╪══════════╪══════════╪══════════╣"},
        {2, 9, "║ 22) The Abesnt Householder                  │          │ 13:33-37 │          ║"},
        {3, 1, "║   TOLVANES of JESUS CHRIST      Page 3      │ MATTHEW  │   MARK   │   LUKE   ║"},
        {3, 11, "║ 39) The Minas (Pounds)                      │          │          │ 19:11-27 ║"},
        {3, 12, "╚═════════════════════════════════════════════╧══════════╧══════════╧══════════╝"},
    };
    for (const RowCase& c : cases) {
        const std::vector<std::string> rows = app::menu_rows(c.page);
        ASSERT_LT(c.index, rows.size());
        EXPECT_EQ(rows[c.index], c.text) << "page " << c.page << " row " << c.index;
    }
}

struct PromptCase {
    int page;
    // Lengths in cells, counted from column 15 where both prompts start.
    size_t blinking, steady;
    // The column where typing begins, right after the steady prompt: 15 + 52 = 67 on pages 1 and
    // 2, 15 + 55 = 70 on page 3.
    int typed_from;
};

class Prompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompts, BlinkForTwoSecondsThenTheLineEntryFollowsTheSteadyPrompt) {
    const PromptCase& c = GetParam();
    AppRun r;
    // The first Enter leaves the title screen for page 1 and each further one turns a page, so
    // page n takes n of them.
    for (int p = 0; p < c.page; ++p) r.host.then_type(sim::enter);
    std::string during_pause;
    bool blinking = false;
    size_t blinking_cells = 0;  // from column 15, in the blinking colours
    r.host.when(
        [&] { return sim::shown(r.screen()) != Shown::title && sim::shows(r.screen(), 25, 15, "Choose"); },
        "", "the blinking prompt");
    r.host.check([] {});
    // Relies on the Shown values for the three menu pages being consecutive, starting at menu_1.
    const Shown page = static_cast<Shown>(static_cast<int>(Shown::menu_1) + c.page - 1);
    // The blinking prompt is gone by the end of the run, so it is sampled from inside the pause.
    // The empty() test keeps the first sample, and waiting_for_key() rules out the later line
    // entry.
    r.host.on_wait = [&] {
        const auto& s = r.screen();
        if (during_pause.empty() && sim::shown(s) == page && sim::shows(s, 25, 15, "Choose") &&
            !r.host.waiting_for_key()) {
            during_pause = sim::row_text(s, 25, 15, 80);
            // 27 is colour 11 plus 16, which adds blinking; the steady prompt is checked below for
            // plain 11 on the same background.
            blinking = s.cell(25, 15).attr == console::attribute_of(27, 1);
            // Counts by colour, not by character, so trailing blanks are included. The bound of 80
            // stops the scan at the screen's last column.
            while (15 + blinking_cells <= 80 && s.cell(25, 15 + static_cast<int>(blinking_cells)).attr == console::attribute_of(27, 1))
                ++blinking_cells;
        }
    };
    r.run();
    EXPECT_TRUE(blinking);
    EXPECT_TRUE(during_pause.starts_with("Choose number to READ or Press ENTER for ")) << during_pause;
    // The blinking prompt's trailing blanks are written too, in its colours.
    EXPECT_EQ(blinking_cells, c.blinking);
    const auto& s = r.screen();
    EXPECT_EQ(s.cell(25, 15).attr, console::attribute_of(11, 1));
    EXPECT_EQ(s.row(), 25);
    EXPECT_EQ(s.col(), c.typed_from);
    // Where the blinking prompt was longer, its leftover cells must be blank: columns 67 and 68 on
    // pages 1 and 2. On page 3 both lengths are 55 and the loop does not run.
    for (int col = 15 + static_cast<int>(c.steady); col < 15 + static_cast<int>(c.blinking); ++col)
        EXPECT_EQ(s.cell(25, col).ch, ' ');
}

INSTANTIATE_TEST_SUITE_P(Table, Prompts,
                         ::testing::Values(PromptCase{1, 54, 52, 67}, PromptCase{2, 54, 52, 67},
                                           PromptCase{3, 55, 55, 70}),
                         [](const auto& info) { return "page_" + std::to_string(info.param.page); });

TEST(MenuPage, RowsOutsideTheTableStayBlankInTheClearedColours) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.host.then_type(sim::enter);
    r.run();
    const auto& s = r.screen();
    // Two Enters lead to page 2, whose 19 table rows fill screen rows 3 to 21; these four rows lie
    // just outside them.
    for (int row : {2, 22, 23, 24})
        for (int col = 1; col <= 80; ++col) {
            ASSERT_EQ(s.cell(row, col).ch, ' ') << row << "," << col;
            ASSERT_EQ(s.cell(row, col).attr, console::attribute_of(15, 1)) << row << "," << col;
        }
    EXPECT_TRUE(sim::shows(s, 1, 31, "Halvorine"));
    EXPECT_EQ(s.cell(1, 31).attr, console::attribute_of(11, 1));
    EXPECT_EQ(s.cell(6, 2).attr, console::attribute_of(14, 5));
}

TEST(FixedScreens, TheTitleScreensFrameHintsAndColours) {
    AppRun r;
    r.run();
    const auto& s = r.screen();
    EXPECT_EQ(sim::row_text(s, 1, 1, 2), "╔═");
    // The frame is double: the inner one closes on row 24, inside the outer one's left edge, and
    // the outer one closes on row 25.
    EXPECT_EQ(sim::row_text(s, 24, 1, 3), "║╚═");
    EXPECT_EQ(sim::row_text(s, 25, 79, 80), "═╝");
    EXPECT_EQ(s.cell(25, 80).attr, console::attribute_of(4, 7));
    EXPECT_EQ(s.cell(3, 32).attr, console::attribute_of(7, 4));
    EXPECT_TRUE(sim::shows(s, 4, 10, "» »                     KING JAMES VERSION                « «"));
    EXPECT_EQ(s.cell(4, 34).attr, console::attribute_of(1, 7));
    EXPECT_TRUE(sim::shows(s, 21, 56, "Press F10 for HELP..."));
    EXPECT_TRUE(sim::shows(s, 22, 56, "Press F2 to QUIT..."));
    EXPECT_TRUE(sim::shows(s, 23, 56, "Press ENTER to BEGIN..."));
    EXPECT_EQ(s.cell(23, 56).attr, console::attribute_of(16, 7));
    EXPECT_FALSE(s.cursor_visible());
    // The author lines: the name line and the town line centred under it, same width.
    std::string name = sim::row_text(s, 14, 33, 80);
    EXPECT_TRUE(name.starts_with("Written by "));
    EXPECT_EQ(s.cell(14, 33).attr, console::attribute_of(15, 7));
    // Both are written in 15 on 7, the town line with its blanks on both sides.
    auto written = [&](int row) {
        int n = 0;
        while (33 + n <= 80 && s.cell(row, 33 + n).attr == console::attribute_of(15, 7)) ++n;
        return n;
    };
    const int width = written(14);
    ASSERT_GT(width, 0);
    // With the first cell in column 33, the last of width cells is in column 32 + width.
    EXPECT_NE(s.cell(14, 32 + width).ch, ' ') << "the name line ends in its last written cell";
    EXPECT_EQ(written(15), width) << "the town line is as wide as the name line";
    const std::string town_line = sim::row_text(s, 15, 33, 32 + width);
    const size_t left = town_line.find_first_not_of(' ');
    // Stops before the subtraction below, which would use npos if the line were blank.
    ASSERT_NE(left, std::string::npos) << "no town line";
    const size_t length = town_line.find_last_not_of(' ') + 1 - left;
    // The division rounds down, so an odd spare blank goes to the right: a text of 15 in a width
    // of 20 has 2 blanks before it and 3 after.
    EXPECT_EQ(left, (static_cast<size_t>(width) - length) / 2) << "the town is centred under the name";
    // No banner text reaches the frame columns.
    for (int row = 3; row <= 23; ++row) EXPECT_EQ(sim::row_text(s, row, 1, 2), "║║") << row;
}

TEST(FixedScreens, TheHelpScreensTextsAndWindow) {
    AppRun r;
    r.host.then_type(sim::f(10));
    r.run();
    const auto& s = r.screen();
    EXPECT_TRUE(sim::shows(s, 3, 5, "╒[ TOLVANES HELP SCREEN ]"));
    EXPECT_TRUE(sim::shows(s, 25, 76, "╛"));
    EXPECT_TRUE(sim::shows(s, 5, 8, "  For TOLVANES.EXE to work properly you MUST have it and the"));
    EXPECT_TRUE(sim::shows(s, 10, 8, "      ZU1.DAT       ZU11.DAT       ZU20.DAT       ZU31.DAT"));
    EXPECT_TRUE(sim::shows(s, 20, 8, "Send to:    "));
    // The label at column 8 is 12 characters long with its blanks, so what follows it starts in
    // column 20. These three rows are checked only for having something there.
    EXPECT_NE(s.cell(20, 20).ch, ' ');
    EXPECT_NE(s.cell(21, 20).ch, ' ');
    EXPECT_NE(s.cell(22, 20).ch, ' ');
    EXPECT_EQ(s.cell(5, 10).attr, console::attribute_of(0, 10));
    EXPECT_EQ(s.cell(4, 6).attr, console::attribute_of(14, 10));
}

TEST(FixedScreens, TheExitScreensTextsFitInsideItsWindow) {
    AppRun r;
    r.host.then_type(sim::f(2));
    r.run();
    const auto& s = r.screen();
    EXPECT_TRUE(sim::shows(s, 3, 19, "╒═"));
    EXPECT_TRUE(sim::shows(s, 13, 61, "╛"));
    EXPECT_TRUE(sim::shows(s, 4, 22, "I hope you have found TOLVANES useful."));
    EXPECT_TRUE(sim::shows(s, 5, 22, "Send Comments and Suggestions to:"));
    for (int row : {7, 8, 9}) {
        EXPECT_NE(s.cell(row, 32).ch, ' ') << row;
        // 179 is the single vertical line in code page 437. Column 61 is the window's right edge,
        // as its corner on row 13 shows, so an overlong line would replace it.
        EXPECT_EQ(s.cell(row, 61).ch, 179) << "row " << row << " runs over the frame";
    }
    EXPECT_EQ(s.cell(4, 22).attr, console::attribute_of(15, 4));
    EXPECT_EQ(s.cell(20, 1).attr, console::attribute_of(7, 0));
}

TEST(FixedScreens, TheErrorScreenPromptsOnTheInterruptedScreensBackground) {
    AppRun r;
    r.host.then_type(sim::enter);
    // 99999 does not fit a 16-bit integer, and the answer leads to the error screen instead of a
    // menu page.
    r.host.then_type("99999" + sim::enter);
    r.run();
    const auto& s = r.screen();
    EXPECT_TRUE(sim::shows(s, 12, 15, "An ERROR has OCCURRED --- Press ENTER for MENU..."));
    EXPECT_EQ(s.cell(12, 15).attr, console::attribute_of(31, 1));
    // The shift binds before the mask, so this takes bits 4 to 6, the background colour, and
    // leaves out the blink bit above them.
    EXPECT_EQ(s.cell(1, 1).attr >> 4 & 7, 1);
    // The prompt is 49 characters long, so the cursor rests at 15 + 49 = 64.
    EXPECT_EQ(s.col(), 64);
}

}  // namespace
