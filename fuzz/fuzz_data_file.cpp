// Line reading over any data file, the way the reader uses it: skip to an entry's key
// line, read the passage up to its END line, then on to the end of the file; and the same
// search done in whole buffers, which must end where the lines say.
//
// Input: byte 0 picks the key ("Q1:" to "Q39:"); bytes 1 and 2 say where the file's
// read buffer should end inside the data (bit 15 set: nowhere, no padding); the rest is
// the data. Padding without a carriage return goes before the data, so that the data's
// line ends, line feeds and NULs meet the 64 KB buffer boundary.
//
// Running off the end (error 62) is the expected failure. Checked besides the sanitizers:
// the lines are exactly those of a plain model of the line rules, no other error comes
// from a regular file, and past the end every read fails the same way.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/error.h"
#include "console/files.h"

namespace {

constexpr size_t kBuffer = 64 * 1024;  // the file table's read size

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

const std::string& temp_path() {
    static const std::string path = [] {
        // Memory-backed where there is such a place: the file is written for every input.
        const char* dir = std::getenv("TMPDIR");
        std::string base = dir && *dir ? dir : ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return base + "/tolvanes-fuzz-" + std::to_string(::getpid()) + ".DAT";
    }();
    return path;
}

void write_file(const std::string& bytes) {
    int fd = ::open(temp_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot write the temporary data file");
    for (size_t off = 0; off < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        check(n > 0, "cannot write the temporary data file");
        off += static_cast<size_t>(n);
    }
    ::close(fd);
}

// The line rules, byte by byte: the file ends at its end or its first Ctrl+Z; a CR ends a
// line and takes an LF right after it; a CR right after a line's own LF is data; NULs
// are dropped.
std::vector<std::string> model_lines(std::string_view file) {
    file = file.substr(0, file.find('\x1a'));
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < file.size()) {
        std::string line;
        char prev = 0;
        bool have_prev = false;
        while (i < file.size()) {
            char b = file[i++];
            if (b == '\r' && !(have_prev && prev == '\n')) {
                if (i < file.size() && file[i] == '\n') ++i;
                break;
            }
            prev = b;
            have_prev = true;
            if (b != '\0') line += b;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::string key = "Q";
    key += std::to_string(data[0] % 39 + 1);
    key += ':';
    const unsigned place = data[1] | (data[2] << 8);
    std::string_view body(reinterpret_cast<const char*>(data + 3), size - 3);
    std::string file;
    if (!(place & 0x8000)) file.assign(kBuffer - (place % 4096) % (kBuffer - 1), '=');
    file.append(body);
    write_file(file);

    console::FileTable files;
    files.open_for_reading(temp_path(), 1);
    std::vector<std::string> lines;
    auto next = [&] { return lines.emplace_back(files.read_file_line(1)); };
    try {
        while (next() != key) {
        }
        while (next() != "END") {
        }
        for (;;) next();
    } catch (const console::ConsoleError& e) {
        check(e.code == console::err::input_past_end, "reading a regular file failed other than at its end");
        for (int i = 0; i < 2; ++i) {
            try {
                files.read_file_line(1);
                check(false, "a read past the end succeeded");
            } catch (const console::ConsoleError& again) {
                check(again.code == console::err::input_past_end, "a read past the end failed differently");
            }
        }
    }
    if (std::getenv("FUZZ_SHOW_LINES")) {  // when replaying a finding: both sides
        for (const std::string& l : lines) std::fprintf(stderr, "read  [%zu] %.60s\n", l.size(), l.c_str());
        for (const std::string& l : model_lines(file)) std::fprintf(stderr, "model [%zu] %.60s\n", l.size(), l.c_str());
    }
    const std::vector<std::string> model = model_lines(file);
    check(lines == model, "the lines differ from the line rules");
    files.close_file(1);

    // The search in whole buffers ends where reading line by line does.
    files.open_for_reading(temp_path(), 1);
    size_t next_line = 0;
    while (next_line < model.size() && model[next_line] != key) ++next_line;
    bool found = false;
    try {
        while (!files.skip_past_line(1, key)) {
        }
        found = true;
        check(next_line < model.size(), "the search found a key line the file does not have");
        for (++next_line;; ++next_line) {
            const std::string line = files.read_file_line(1);
            check(next_line < model.size() && line == model[next_line], "the lines after the search differ");
        }
    } catch (const console::ConsoleError& e) {
        check(e.code == console::err::input_past_end, "the search failed other than at the end");
        check(next_line >= model.size(), found ? "the lines after the search ended early"
                                               : "the search missed a key line");
    }
    files.close_file(1);
    check(files.open_count() == 0, "the file stayed open");
    return 0;
}
