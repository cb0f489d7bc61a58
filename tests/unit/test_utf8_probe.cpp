// Reading the terminal's answer to the UTF-8 question out of whatever else was typed.
#include "console/utf8_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "support/case_name.h"

namespace console {
namespace {

// Checks how the terminal's cursor report is picked out of pending input, how its column becomes a
// verdict, and whether the current locale counts as UTF-8. take_answer edits the string in place:
// it returns the column of a complete row 2 report and cuts that report out, while keys, reports
// for other rows and unfinished sequences stay in order. verdict then judges such a column.
struct AnswerCase {
    const char* what;
    std::string input;
    std::optional<int> column;
    std::string rest;
};

class ProbeAnswer : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ProbeAnswer, IsTakenOutOfTheInput) {
    const AnswerCase& c = GetParam();
    std::string input = c.input;
    EXPECT_EQ(utf8_probe::take_answer(input), c.column) << c.what;
    EXPECT_EQ(input, c.rest) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProbeAnswer,
    ::testing::Values(AnswerCase{"nothing", "", std::nullopt, ""},
                      AnswerCase{"alone", "\x1b[2;2R", 2, ""},
                      AnswerCase{"between keys", "a\x1b[A\x1b[2;3Rb", 3, "a\x1b[Ab"},
                      AnswerCase{"a modified F3 is a key", "\x1b[1;2R", std::nullopt, "\x1b[1;2R"},
                      AnswerCase{"another row's report is left", "\x1b[24;80R\x1b[2;2R", 2, "\x1b[24;80R"},
                      AnswerCase{"not yet complete", "\x1b[2;2", std::nullopt, "\x1b[2;2"},
                      AnswerCase{"no column", "\x1b[2;R", std::nullopt, "\x1b[2;R"},
                      AnswerCase{"an escape at the very end", "x\x1b", std::nullopt, "x\x1b"}),
    sim::NamedBy<&AnswerCase::what>{});

TEST(ProbeVerdict, OneColumnIsUtf8AndMoreIsNot) {
    // Columns count from 1, so 2 means the cursor moved one column and 3 means it moved two.
    // Column 1 means it did not move, which settles nothing, hence no value instead of false.
    const std::pair<int, std::optional<bool>> cases[] = {{1, std::nullopt}, {2, true}, {3, false}, {5, false}};
    for (auto [column, verdict] : cases) EXPECT_EQ(utf8_probe::verdict(column), verdict) << column;
}

TEST(LocaleCodeset, NamesUtf8OnlyForAUtf8Locale) {
    const char* old = std::getenv("LC_ALL");
    // Copied before the loop because setenv may invalidate the pointer getenv returned. Afterwards
    // old serves just to tell whether the variable was set.
    const std::string saved = old ? old : "";
    // The last name ends in UTF-8 and must still give false, so the spelling of the name alone
    // cannot decide.
    const std::pair<const char*, bool> cases[] = {{"C.UTF-8", true}, {"C", false}, {"POSIX", false},
                                                  {"no_such_locale.UTF-8", false}};
    for (auto [locale, utf8] : cases) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_EQ(locale_is_utf8(), utf8) << locale;
    }
    // An unset variable is removed again, not left empty, so later tests in the process see the
    // environment they started with.
    if (old)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace console
