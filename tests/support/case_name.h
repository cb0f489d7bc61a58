// Test names for the cases of a table: readable, and the same in every build (GoogleTest
// would otherwise number them, and CTest name them by a dump of their bytes).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace sim {

// The text as a GoogleTest name: letters and digits kept, each run of anything else one '_'.
inline std::string case_name(std::string_view text) {
    std::string name;
    for (unsigned char c : text) {
        if (std::isalnum(c))
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "_" : name;
}

// A number in a name: "12", "minus_1".
inline std::string number_name(long long n) {
    return n < 0 ? "minus_" + std::to_string(-n) : std::to_string(n);
}

// The name generator of a table whose cases carry their description in one field:
// INSTANTIATE_TEST_SUITE_P(Table, Suite, Values(...), sim::NamedBy<&Case::what>{}).
template <auto Field>
struct NamedBy {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return case_name(info.param.*Field);
    }
};

}  // namespace sim
