#include <gtest/gtest.h>

#include "support/as_nobody.h"
#include "support/error_of.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/error.h"
#include "console/files.h"

namespace {

namespace fs = std::filesystem;
using console::FileTable;
namespace err = console::err;

using sim::error_of;

class FileTableTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        table_.close_all();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string write(const std::string& name, const std::string& content) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Every line up to the end of the file, which must then keep raising 62.
    std::vector<std::string> read_all(const std::string& content) {
        table_.open_for_reading(write("data.txt", content), 1);
        std::vector<std::string> lines;
        for (;;) {
            try {
                lines.push_back(table_.read_file_line(1));
            } catch (const console::ConsoleError& e) {
                EXPECT_EQ(e.code, err::input_past_end);
                break;
            }
        }
        EXPECT_EQ(error_of([&] { table_.read_file_line(1); }), err::input_past_end);
        table_.close_file(1);
        return lines;
    }

    fs::path dir_;
    FileTable table_;
};

struct LineCase {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
};

TEST_F(FileTableTest, LineEnds) {
    using namespace std::string_literals;
    const LineCase cases[] = {
        {"CRLF", "A\r\nB\r\n", {"A", "B"}},
        {"no final CRLF", "A\r\nB", {"A", "B"}},
        {"Ctrl+Z ends the file", "A\r\n\x1a" "B\r\n", {"A"}},
        {"Ctrl+Z inside a line", "AB\x1a" "CD\r\nE", {"AB"}},
        {"Ctrl+Z first", "\x1a" "A", {}},
        {"lone CR", "A\rB", {"A", "B"}},
        {"lone LF is data", "A\nB", {"A\nB"}},
        {"CR right after a data LF is data", "A\n\rB\r\n", {"A\n\rB"}},
        {"second CR after a data LF ends", "A\n\r\rB", {"A\n\r", "B"}},
        {"CR after a swallowed LF ends", "A\r\n\rB", {"A", "", "B"}},
        {"only one LF swallowed", "A\r\n\nB", {"A", "\nB"}},
        {"CR CR", "A\r\rB", {"A", "", "B"}},
        {"NUL dropped", "A\0B\0\r\n\0"s, {"AB", ""}},
        {"empty file", "", {}},
        {"empty line", "\r\n", {""}},
        {"CR at end", "A\r", {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_all(c.content), c.lines);
    }
}

TEST_F(FileTableTest, LongLineIsReturnedWhole) {
    std::string longline(100'000, 'x');
    for (std::size_t i = 0; i < longline.size(); i += 997) longline[i] = '\n';
    EXPECT_EQ(read_all(longline + "\r\nB"), (std::vector<std::string>{longline, "B"}));
}

// The reader's buffer size is its own business; these cases sit at every likely one.
TEST_F(FileTableTest, LineEndsAcrossBufferBoundaries) {
    for (std::size_t boundary = 4096; boundary <= 256 * 1024; boundary *= 2) {
        SCOPED_TRACE(boundary);
        std::string head(boundary - 1, 'x');
        EXPECT_EQ(read_all(head + "\r\nB\r\n"), (std::vector<std::string>{head, "B"}));
        EXPECT_EQ(read_all(head + "\n\rB\r\n"), (std::vector<std::string>{head + "\n\rB"}));
        EXPECT_EQ(read_all(head + "x\x1a" "B\r\n"), (std::vector<std::string>{head + "x"}));
        EXPECT_EQ(read_all(head + std::string("\0A\r\n", 4)),
                  (std::vector<std::string>{head + "A"}));
    }
}

// Skipping to a line looks at whole buffers at once; it must end exactly where reading
// line by line until that line does, wherever the buffer boundary falls.
TEST_F(FileTableTest, SkipPastLineEndsWhereReadingLineByLineDoes) {
    using namespace std::string_literals;
    const std::string key = "Q5:";
    const std::string cases[] = {
        "Q5:\r\nA\r\n",
        "xQ5:\r\nQ55:\r\nQ5: \r\nQ5:\rA\r",
        "A\n\rQ5:\r\nB\r\nQ5:\r\nC\r\n",     // the CR after a data LF is data
        "A\r\n\rQ5:\rB\r",                   // an empty line, then the key
        "A\r\r\nQ5:\r\nB",                   // CR CR LF: the LF goes with the second CR
        "X\n\r\n\rQ5:\r\nB\r\nQ5:\r\nC",     // a run of data CR LF pairs
        "A\r\n\r\n\r\nQ5:\r\nB\r\n",          // a run of empty lines
        "A\r\n\nQ5:\r\nQ5:\r\nB\r\n",        // one LF swallowed, the next is data
        "A\r\nQ\0" "5:\r\nB\r\n"s,           // a NUL inside the key line is dropped
        "\0\r\nA\r\nQ5:\r\nB\0\r\n"s,        // a NUL before it
        "A\r\nQ5:",                          // the key last, without a line end
        "A\r\nQ5:\x1a\r\nB\r\n",             // the key before Ctrl+Z
        "A\r\nB\r\n",                        // no key: the end of the file
        "A\r\nQ5:\n\rB\r\n",                 // the key with data after it
        std::string(600, 'Q') + "5:\r\n\rQ5:\r\nB\r\n",  // the key's first byte all over
    };
    // How reading line by line comes out: the lines after the key, or none and error 62.
    auto outcome = [&](const std::string& path, bool skip) {
        table_.open_for_reading(path, 1);
        std::vector<std::string> rest;
        int code = error_of([&] {
            if (skip) {
                while (!table_.skip_past_line(1, key)) {
                }
            } else {
                while (table_.read_file_line(1) != key) {
                }
            }
        });
        if (code == 0)
            for (;;) {
                std::string line;
                if (error_of([&] { line = table_.read_file_line(1); }) != 0) break;
                rest.push_back(line);
            }
        table_.close_file(1);
        return std::make_pair(code, rest);
    };
    constexpr std::size_t buffer = 64 * 1024;
    for (const std::string& c : cases) {
        for (int pad_ends_line = 0; pad_ends_line < 2; ++pad_ends_line) {
            for (std::size_t before : {std::size_t{0}, buffer - 20, buffer - 9, buffer - 6, buffer - 5, buffer - 4,
                                       buffer - 3, buffer - 2, buffer - 1, buffer, buffer + 1}) {
                SCOPED_TRACE(testing::Message() << testing::PrintToString(c) << " after " << before
                                                << (pad_ends_line ? " bytes of lines" : " bytes"));
                std::string content;
                if (before >= 2 && pad_ends_line) content = std::string(before - 2, '=') + "\r\n";
                else content = std::string(before, '=');
                content += c;
                const std::string path = write("skip.dat", content);
                EXPECT_EQ(outcome(path, true), outcome(path, false));
            }
        }
    }
}

TEST_F(FileTableTest, BadNumbers) {
    std::string path = write("a.txt", "A\r\n");
    for (int number : {0, -1, FileTable::max_number + 1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(error_of([&] { table_.open_for_reading(path, number); }),
                  err::bad_file_name_or_number);
        EXPECT_EQ(error_of([&] { table_.read_file_line(number); }),
                  err::bad_file_name_or_number);
    }
    EXPECT_EQ(error_of([&] { table_.read_file_line(1); }), err::bad_file_name_or_number);
    EXPECT_EQ(error_of([&] { table_.open_for_reading("", 1); }), err::bad_file_name_or_number);
    // An embedded NUL must not open a shorter name.
    EXPECT_EQ(error_of([&] { table_.open_for_reading(path + std::string(1, '\0') + "x", 1); }),
              err::bad_file_name_or_number);
    table_.open_for_reading(path, FileTable::max_number);
    EXPECT_EQ(table_.read_file_line(FileTable::max_number), "A");
}

TEST_F(FileTableTest, OpenFailuresLeaveTheNumberFree) {
    write("plain.txt", "A\r\n");
    fs::create_directory(dir_ / "sub");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const std::pair<std::string, int> cases[] = {
        {"missing.txt", err::file_not_found},
        {"nodir/x.txt", err::path_not_found},
        {"plain.txt/x.txt", err::path_not_found},
        {"sub", err::path_file_access_error},
        {"fifo", err::path_file_access_error},  // and must not hang waiting for a writer
    };
    for (const auto& c : cases) {
        const std::string& name = c.first;  // clang 14 lambdas cannot capture a structured binding
        const int code = c.second;
        SCOPED_TRACE(name);
        EXPECT_EQ(error_of([&] { table_.open_for_reading((dir_ / name).string(), 1); }), code);
        EXPECT_FALSE(table_.is_open(1));
        EXPECT_EQ(table_.open_count(), 0);
        EXPECT_EQ(error_of([&] { table_.read_file_line(1); }), err::bad_file_name_or_number);
        table_.close_file(1);
    }
    table_.open_for_reading((dir_ / "plain.txt").string(), 1);
    EXPECT_EQ(table_.read_file_line(1), "A");
}

TEST_F(FileTableTest, UnreadableFileIsAccessError) {
    std::string path = write("locked.txt", "A\r\n");
    fs::permissions(path, fs::perms::none);
    sim::open_to_all(dir_);
    sim::run_without_root([&] {  // root reads any file
        EXPECT_EQ(error_of([&] { table_.open_for_reading(path, 1); }), err::path_file_access_error);
        EXPECT_FALSE(table_.is_open(1));
    });
}

TEST_F(FileTableTest, NumberInUse) {
    std::string first = write("first.txt", "1\r\n2\r\n");
    std::string second = write("second.txt", "other\r\n");
    table_.open_for_reading(first, 1);
    EXPECT_EQ(table_.read_file_line(1), "1");
    EXPECT_EQ(error_of([&] { table_.open_for_reading(second, 1); }), err::file_already_open);
    EXPECT_EQ(table_.read_file_line(1), "2");  // the open file is untouched
    table_.open_for_reading(second, 2);
    EXPECT_EQ(table_.read_file_line(2), "other");
    EXPECT_EQ(table_.open_count(), 2);
}

TEST_F(FileTableTest, CloseFreesTheNumber) {
    std::string path = write("a.txt", "A\r\nB\r\n");
    table_.close_file(1);  // free: nothing happens
    table_.open_for_reading(path, 1);
    table_.close_file(1);
    EXPECT_FALSE(table_.is_open(1));
    table_.close_file(1);
    table_.open_for_reading(path, 1);
    EXPECT_EQ(table_.read_file_line(1), "A");  // reopened from the start

    table_.open_for_reading(path, 7);
    table_.close_all();
    EXPECT_EQ(table_.open_count(), 0);
    EXPECT_EQ(error_of([&] { table_.read_file_line(7); }), err::bad_file_name_or_number);
}

TEST_F(FileTableTest, TruncatedWhileOpen) {
    std::string content;
    std::vector<std::string> lines;
    for (int i = 0; i < 20'000; ++i) {
        lines.push_back("line " + std::to_string(i));
        content += lines.back() + "\r\n";
    }
    std::string path = write("big.txt", content);
    table_.open_for_reading(path, 1);
    EXPECT_EQ(table_.read_file_line(1), lines[0]);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);

    // What was already read in is still delivered, in order, the last line perhaps cut
    // short where the data stopped; then the file has ended.
    std::vector<std::string> got;
    for (;;) {
        std::string line;
        int code = error_of([&] { line = table_.read_file_line(1); });
        if (code != 0) {
            EXPECT_EQ(code, err::input_past_end);
            break;
        }
        ASSERT_LT(got.size() + 1, lines.size());
        got.push_back(line);
    }
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], lines[i + 1]);
    EXPECT_TRUE(lines[got.size()].starts_with(got.back()));
    EXPECT_TRUE(table_.is_open(1));
}

}  // namespace

// A file with no line end at all reads as one line of bounded size, then the end.
TEST_F(FileTableTest, AnEndlessLineIsBoundedAndTheFileStillEnds) {
    const std::string path = (dir_ / "endless.dat").string();
    {
        std::ofstream out(path, std::ios::binary);
        std::string chunk(1 << 16, 'x');
        for (size_t written = 0; written < 3 * FileTable::max_line_bytes; written += chunk.size()) out << chunk;
        out << "\r\nnext\r\n";
    }
    FileTable files;
    files.open_for_reading(path, 1);
    EXPECT_EQ(files.read_file_line(1), std::string(FileTable::max_line_bytes, 'x'));
    EXPECT_EQ(files.read_file_line(1), "next");
    EXPECT_EQ(error_of([&] { files.read_file_line(1); }), err::input_past_end);
}
