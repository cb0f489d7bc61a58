// What the application tells a terminal that can use it: the screen's name and the menu
// rows that choose an entry; and what a line entry tells of itself while it waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/text_copy.h"
#include "support/app_run.h"

using sim::AppRun;

namespace {

TEST(PageHooks, ScreensAreNamedInTheOrderShown) {
    AppRun r;
    r.host.then_type(sim::f(10));
    r.host.then_type(sim::enter);
    r.host.then_type("5" + sim::enter);
    r.host.then_type(sim::enter);
    r.run();
    EXPECT_EQ(r.host.screen_names, (std::vector<std::string>{"Title", "Help", "Menu page 1", "The Sower, page 1",
                                                              "The Sower, page 2"}));
}

struct RowCase {
    int page;
    int row;
    std::string keys;  // empty: the row chooses nothing
};

class MenuRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(MenuRows, ChooseTheEntryTheyShow) {
    const RowCase& c = GetParam();
    AppRun r;
    for (int p = 0; p < c.page; ++p) r.host.then_type(sim::enter);
    r.run();
    ASSERT_EQ(r.host.screen_names.back(), "Menu page " + std::to_string(c.page));
    auto it = r.host.choices.find(c.row);
    EXPECT_EQ(it == r.host.choices.end() ? "" : it->second, c.keys) << "page " << c.page << " row " << c.row;
}

INSTANTIATE_TEST_SUITE_P(Table, MenuRows,
                         ::testing::Values(RowCase{1, 3, ""}, RowCase{1, 4, ""}, RowCase{1, 5, ""},
                                           RowCase{1, 6, "1\r"}, RowCase{1, 7, "1\r"}, RowCase{1, 8, "2\r"},
                                           RowCase{1, 9, "2\r"}, RowCase{1, 12, "5\r"}, RowCase{1, 22, "15\r"},
                                           RowCase{1, 23, ""}, RowCase{1, 25, ""}, RowCase{2, 6, "16\r"},
                                           RowCase{2, 20, "30\r"}, RowCase{3, 6, "31\r"}),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             return "page_" + std::to_string(info.param.page) + "_row_" + std::to_string(info.param.row);
                         });

TEST(PageHooks, AnotherScreenWithdrawsTheChoices) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.host.then_type("5" + sim::enter);
    r.run();
    EXPECT_TRUE(r.host.choices.empty());
}

// A line entry says whether anything has been typed into it while it waits.
TEST(PageHooks, LineEntryTellsWhetherItIsEmpty) {
    AppRun r;
    std::vector<bool> empty_at_waits;
    r.host.then_type(sim::enter);
    r.host.check([&] { empty_at_waits.push_back(r.screen().entry_empty); });
    r.host.then_type("1");
    r.host.check([&] { empty_at_waits.push_back(r.screen().entry_empty); });
    r.host.then_type("\x7f");
    r.host.check([&] { empty_at_waits.push_back(r.screen().entry_empty); });
    r.run();
    EXPECT_EQ(empty_at_waits, (std::vector<bool>{true, false, true}));
}

TEST(TextCopy, RowsReadAsTextWithoutFrameCharacters) {
    AppRun r;
    r.host.then_type(sim::enter);
    r.run();
    // "║  5) The Sower   │ 13:3-23  │ ..." reads without its frame and ends at its last word.
    EXPECT_EQ(console::text_copy_row(r.screen(), 12),
              "   5) The Sower                                 13:3-23     4:2-20     8:4-15");
    console::Screen s;
    s.poke(2, 1, console::Cell{1, 7});      // the picture of code 1
    s.poke(2, 2, console::Cell{0x1b, 7});   // of ESC: a glyph, never the control
    s.poke(2, 3, console::Cell{0x82, 7});
    EXPECT_EQ(console::text_copy_row(s, 2), "☺←é");
    EXPECT_EQ(console::text_copy_row(s, 3), "");
}

}  // namespace
