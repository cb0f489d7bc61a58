// The catalogue, the menu pages' tables and prompts, and the fixed screens' key cells.
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "app/menu_tables.h"
#include "app/text.h"
#include "support/app_run.h"

using sim::AppRun;
using sim::Shown;

namespace {

TEST(MenuTables, EveryRowIsEightyCodePageCharactersWithTheColumnsInPlace) {
    const size_t rows[] = {21, 19, 13};
    for (int page = 1; page <= 3; ++page) {
        auto table = app::menu_table_rows(page);
        ASSERT_EQ(table.size(), rows[page - 1]) << "page " << page;
        for (std::string_view row : table) {
            std::string bytes = app::cp437(row);
            ASSERT_EQ(bytes.size(), 80u) << row;
            // Column rules: 47, 58 and 69 carry the single rule (or its joins), 1 and 80 the double line.
            for (int col : {47, 58, 69})
                EXPECT_NE(bytes[col - 1], ' ') << "page " << page << ": " << row;
            EXPECT_NE(bytes[0], ' ');
            EXPECT_NE(bytes[79], ' ');
        }
        EXPECT_TRUE(table[1].starts_with("║   TOLVANES of JESUS CHRIST      Page " + std::to_string(page) + " "));
    }
}

TEST(MenuTables, EachEntryNumberStandsOnItsRowOfItsPage) {
    for (const app::CatalogueEntry& e : app::catalogue()) {
        bool found = false;
        for (std::string_view row : app::menu_table_rows(e.page)) {
            std::string bytes = app::cp437(row);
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
        EXPECT_EQ(e.search_key, "Q" + std::to_string(e.number) + ":");
        EXPECT_EQ(e.page, e.number <= 15 ? 1 : e.number <= 30 ? 2 : 3);
        EXPECT_TRUE(e.window_title.starts_with(' ') && e.window_title.ends_with(' ')) << e.number;
    }
    const TitleCase cases[] = {
        {1, " Lamp Under a Basket "},
        {2, " A Wise Man Builds on Rock, Foolish Man on Sand "},
        {10, " The Pearl of Great Price "},
        {22, " The Absent Householder "},
        {38, " The Pharisee and the Tax  Collector "},
    };
    for (const TitleCase& c : cases) EXPECT_EQ(app::catalogue_entry(c.number).window_title, c.window_title);
}

TEST(MenuPage, ChoosingAnEntrySetsItsKeyAndWindowTitle) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.host.then_type(sim::enter);
    r.host.then_type("22" + sim::enter);
    r.run();
    EXPECT_EQ(r.app.search_key, "Q22:");
    EXPECT_EQ(r.app.window_title, " The Absent Householder ");
}

struct PromptCase {
    int page;
    size_t blinking, steady;
    int typed_from;
};

class Prompts : public ::testing::TestWithParam<PromptCase> {};

TEST_P(Prompts, BlinkForTwoSecondsThenTheLineEntryFollowsTheSteadyPrompt) {
    const PromptCase& c = GetParam();
    AppRun r;
    for (int p = 0; p < c.page; ++p) r.host.then_type(sim::enter);
    std::string during_pause;
    bool blinking = false;
    r.host.when(
        [&] { return sim::shown(r.screen()) != Shown::title && sim::shows(r.screen(), 25, 15, "Choose"); },
        "", "the blinking prompt");
    r.host.check([] {});
    r.host.on_wait = [&] {
        const auto& s = r.screen();
        if (during_pause.empty() && sim::shows(s, 25, 15, "Choose") && !r.host.waiting_for_key()) {
            during_pause = sim::row_text(s, 25, 15, 80);
            blinking = s.cell(25, 15).attr == console::attribute_of(27, 1);
        }
    };
    r.run();
    EXPECT_TRUE(blinking);
    std::string text = during_pause.substr(0, during_pause.find_last_not_of(' ') + 1);
    EXPECT_EQ(text.size() + (c.blinking - text.size()), c.blinking);
    const auto& s = r.screen();
    EXPECT_EQ(s.cell(25, 15).attr, console::attribute_of(11, 1));
    EXPECT_EQ(s.row(), 25);
    EXPECT_EQ(s.col(), c.typed_from);
    for (int col = 15 + static_cast<int>(c.steady); col < 15 + static_cast<int>(c.blinking); ++col)
        EXPECT_EQ(s.cell(25, col).ch, ' ');
}

INSTANTIATE_TEST_SUITE_P(Table, Prompts,
                         ::testing::Values(PromptCase{1, 54, 52, 67}, PromptCase{2, 54, 52, 67},
                                           PromptCase{3, 55, 55, 70}));

TEST(MenuPage, RowsOutsideTheTableStayBlankInTheClearedColours) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.host.then_type(sim::enter);
    r.run();
    const auto& s = r.screen();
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
    std::string town = sim::row_text(s, 15, 33, 80);
    EXPECT_TRUE(name.starts_with("Written by "));
    EXPECT_EQ(s.cell(14, 33).attr, console::attribute_of(15, 7));
    size_t width = name.find("  ");
    EXPECT_EQ(town.substr(width, 2), "  ");
    EXPECT_NE(town[0], '\0');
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
        EXPECT_EQ(s.cell(row, 61).ch, 179) << "row " << row << " runs over the frame";
    }
    EXPECT_EQ(s.cell(4, 22).attr, console::attribute_of(15, 4));
    EXPECT_EQ(s.cell(20, 1).attr, console::attribute_of(7, 0));
}

TEST(FixedScreens, TheErrorScreenPromptsOnTheInterruptedScreensBackground) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.host.then_type("99999" + sim::enter);
    r.run();
    const auto& s = r.screen();
    EXPECT_TRUE(sim::shows(s, 12, 15, "An ERROR has OCCURRED --- Press ENTER for MENU..."));
    EXPECT_EQ(s.cell(12, 15).attr, console::attribute_of(31, 1));
    EXPECT_EQ(s.cell(1, 1).attr >> 4 & 7, 1);
    EXPECT_EQ(s.col(), 64);
}

}  // namespace
