// The file table: numbered files opened for reading, read line by line.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace console {

class FileTable {
public:
    static constexpr int max_number = 255;
    // A line keeps at most this many bytes, the rest up to its end is skipped, so that a
    // file without line ends cannot exhaust memory. It is far beyond the longest text
    // that can be written (32767 bytes), so what the reader shows does not change.
    static constexpr size_t max_line_bytes = 1 << 20;

    FileTable();
    ~FileTable();
    FileTable(const FileTable&) = delete;
    FileTable& operator=(const FileTable&) = delete;

    // Each raises the error trap's numbers (52, 53, 55, 57, 62, 70-76) on failure.
    void open_for_reading(std::string_view name, int number);
    std::string read_file_line(int number);
    // Reads on through the file's lines until one equal to line has been read (true), or
    // until the data read in so far is used up (false: call again); a line at a time never
    // differs from it. Raises 62 where read_file_line would.
    bool skip_past_line(int number, std::string_view line);
    void close_file(int number);  // a free number: nothing happens
    void close_all();

    bool is_open(int number) const;
    // True when the file's next line needs a read from the file itself, which may take
    // long (a slow disk, a network file system); false when none is open.
    bool next_line_reads_file(int number) const;
    int open_count() const;

private:
    struct OpenFile;
    std::array<std::unique_ptr<OpenFile>, max_number + 1> files_;
};

}  // namespace console
