// Reading the terminal's device attributes out of whatever else was typed: only a VT220
// class answer that lists horizontal scrolling says that columns may be edited.
#include "console/device_attributes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace console {
namespace {

// Feeds take_answer a string of typed input and checks what it returns and what it leaves in the
// string. A complete answer is cut out and gives true or false; with none, the result is nullopt
// and the input stays as it was, so an unfinished answer can still be completed.
struct AttributesCase {
    const char* what;
    std::string input;
    std::optional<bool> columns;
    std::string rest;
};

TEST(DeviceAttributes, AnswerIsTakenOutAndReadForColumnEditing) {
    // The first number is the class and the later ones are extensions: 21 counts in "65;21", but
    // not in "21" alone nor after class 1.
    const AttributesCase cases[] = {
        {"nothing", "", std::nullopt, ""},
        {"a VT420 class with horizontal scrolling", "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c", true, ""},
        {"between keys", "a\x1b[?65;21cb", true, "ab"},
        {"an emulator without it", "\x1b[?65;1;9c", false, ""},
        {"a multiplexer's VT100 answer", "\x1b[?1;2c", false, ""},
        {"21 as the class is no extension", "\x1b[?21c", false, ""},
        {"an empty last parameter", "\x1b[?62;c", false, ""},
        {"a VT100 class listing 21 means nothing", "\x1b[?1;21c", false, ""},
        {"not yet complete", "\x1b[?64;21", std::nullopt, "\x1b[?64;21"},
        {"a private sequence of another kind is left", "\x1b[?1;2$y", std::nullopt, "\x1b[?1;2$y"},
        {"a cursor report is left", "\x1b[2;2R\x1b[?64;21c", true, "\x1b[2;2R"},
        {"a number too long is no answer", "\x1b[?641234;21c", std::nullopt, "\x1b[?641234;21c"},
    };
    for (const AttributesCase& c : cases) {
        std::string input = c.input;
        EXPECT_EQ(device_attributes::take_answer(input), c.columns) << c.what;
        EXPECT_EQ(input, c.rest) << c.what;
    }
}

}  // namespace
}  // namespace console
