// The line that main writes for whatever escapes the screen loop.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "console/error.h"

namespace {

struct FailureCase {
    std::exception_ptr failure;
    std::string line;
};

TEST(DescribeFailure, NamesTheFailureWithoutPassingControlBytes) {
    const FailureCase cases[] = {
        {std::make_exception_ptr(console::ConsoleError{console::err::file_not_found}),
         "untrapped error 53: File not found"},
        {std::make_exception_ptr(console::ConsoleError{1234}), "untrapped error 1234: Unprintable error"},
        {std::make_exception_ptr(std::runtime_error("no room")), "no room"},
        // A file name inside a message must not become a sequence on the terminal.
        {std::make_exception_ptr(std::runtime_error("bad \x1b]0;title\x07 name\r\n")), "bad ?]0;title? name??"},
        {std::make_exception_ptr(std::runtime_error("del \x7f kept \xC3\xA9")), "del ? kept \xC3\xA9"},
        // C1 controls, as raw bytes (an 8-bit terminal acts on them) or as UTF-8, and broken
        // UTF-8 never pass.
        {std::make_exception_ptr(std::runtime_error("csi \x9b" "2J and \xC2\x9b" "2J")), "csi ?2J and ?2J"},
        {std::make_exception_ptr(std::runtime_error("cut \xE2\x94")), "cut ?"},
        {std::make_exception_ptr(42), "an internal failure of an unknown kind"},
        {std::exception_ptr{}, "an internal failure of an unknown kind"},
    };
    for (const auto& c : cases) EXPECT_EQ(console::describe_failure(c.failure), c.line);
}

}  // namespace
