// The flow of screens: Enter, typed answers, and where each screen leads.
#include <gtest/gtest.h>

#include "app/catalogue.h"
#include "support/app_run.h"
#include "support/script.h"
#include "support/case_name.h"

using sim::AppRun;
using sim::Shown;

namespace {

std::vector<Shown> folded(const std::vector<Shown>& seen) {
    std::vector<Shown> out;
    for (Shown s : seen)
        if (s != Shown::other && s != Shown::none && (out.empty() || out.back() != s)) out.push_back(s);
    return out;
}

// Menu page 1 is reached from the title with Enter; pages 2 and 3 with empty answers.
void to_page(AppRun& r, int page) {
    r.host.then_type(sim::enter);
    for (int p = 1; p < page; ++p) r.host.then_type(sim::enter);
}

TEST(Flow, EnterAloneWalksThePagesAndBackToTheTitle) {
    AppRun r;
    for (int i = 0; i < 5; ++i) r.host.then_type(sim::enter);
    r.run();
    EXPECT_EQ(folded(r.seen), (std::vector<Shown>{Shown::title, Shown::menu_1, Shown::menu_2, Shown::menu_3,
                                                   Shown::title, Shown::menu_1}));
    EXPECT_FALSE(r.exited());
}

struct AnswerCase {
    int page;
    std::string answer;
    Shown next;
    int selection;  // the entry the reader shows, when the answer leads there
};

class Answers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, LeadWhereTheFlowSays) {
    const AnswerCase& c = GetParam();
    AppRun r;
    to_page(r, c.page);
    r.host.then_type(c.answer + sim::enter);
    r.run();
    std::vector<Shown> f = folded(r.seen);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), c.next) << "answer " << c.answer << " on page " << c.page << " ended on " << sim::name_of(f.back());
    if (c.next == Shown::reader) {
        const std::string title = "[" + std::string(app::catalogue_entry(c.selection).window_title) + "]";
        EXPECT_TRUE(sim::shows(r.screen(), 3, 2, title)) << sim::row_text(r.screen(), 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    ::testing::Values(AnswerCase{1, "16", Shown::menu_1, 0}, AnswerCase{2, "5", Shown::menu_2, 0},
                      AnswerCase{3, "0", Shown::menu_3, 0}, AnswerCase{1, "abc", Shown::menu_1, 0},
                      AnswerCase{2, "-20", Shown::menu_2, 0}, AnswerCase{1, "7abc", Shown::reader, 7},
                      AnswerCase{1, "3.4", Shown::reader, 3}, AnswerCase{1, "14.5", Shown::reader, 14},
                      AnswerCase{2, "  20  ", Shown::reader, 20}, AnswerCase{3, "39", Shown::reader, 39},
                      AnswerCase{3, "40000", Shown::error, 0}, AnswerCase{1, "40000", Shown::error, 0}),
    [](const auto& info) {
        // "page_2_answer_blank_blank_20_blank_blank": the signs and blanks spelled out.
        std::string answer;
        for (char c : info.param.answer)
            answer += c == ' ' ? "_blank_" : c == '-' ? "_minus_" : c == '.' ? "_point_" : std::string(1, c);
        return "page_" + std::to_string(info.param.page) + "_answer_" + sim::case_name(answer);
    });

TEST(Flow, ARejectedAnswerDrawsThePageAgainWithItsBlinkingPromptAndChoosesNothing) {
    AppRun r;
    to_page(r, 1);
    r.host.then_type("16" + sim::enter);
    bool blinking_again = false;
    r.host.when(
        [&] {
            // The page is drawn again: the blinking prompt is back during its pause.
            const auto& s = r.screen();
            return sim::shows(s, 25, 15, "Choose number") && (s.cell(25, 15).attr & 0x80) && !r.host.waiting_for_key();
        },
        "", "blinking prompt on the redrawn page");
    r.host.check([&] {
        blinking_again = true;
        EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
    });
    // The error screen returns to the chosen entry's menu page: page 1 shows that 16, an
    // entry of page 2, was not kept as the choice.
    r.host.then_type("40000" + sim::enter);
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::error); });
    r.host.then_type(sim::enter);
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1); });
    sim::run_all(r);
    EXPECT_TRUE(blinking_again);
}

TEST(Flow, TooLargeANumberShowsTheErrorScreenThenMenuPageOne) {
    AppRun r;
    to_page(r, 3);
    r.host.then_type("40000" + sim::enter);
    r.host.check([&] { EXPECT_EQ(sim::shown(r.screen()), Shown::error); });
    r.host.then_type("whatever" + sim::enter);
    r.run();
    // Menu page 1, not page 3 where the answer was typed: nothing was chosen.
    EXPECT_EQ(sim::shown(r.screen()), Shown::menu_1);
}

struct ReturnCase {
    int entry;
    Shown menu;
};

class ReturnPage : public ::testing::TestWithParam<ReturnCase> {};

// Reads a bundled entry to its end by pressing Enter on every page.
TEST_P(ReturnPage, TheEndOfAPassageLeadsToTheMenuPageThatListsIt) {
    const ReturnCase& c = GetParam();
    AppRun r;
    sim::open_entry(r, c.entry);
    r.host.each_time(r.showing(Shown::reader), sim::enter, "reader pages");
    r.run();
    EXPECT_EQ(sim::shown(r.screen()), c.menu);
    EXPECT_FALSE(r.con.files().is_open(1));
}

INSTANTIATE_TEST_SUITE_P(Table, ReturnPage,
                         ::testing::Values(ReturnCase{9, Shown::menu_1}, ReturnCase{15, Shown::menu_1},
                                           ReturnCase{20, Shown::menu_2}, ReturnCase{30, Shown::menu_2},
                                           ReturnCase{31, Shown::menu_3}),
                         [](const auto& info) { return "entry_" + std::to_string(info.param.entry); });

}  // namespace
