// memmem and memrchr.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "console/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "console/error.h"

namespace console {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr char kCtrlZ = 26;

struct ErrnoMapping {
    int errno_value;
    int code;
};

// Platform failures in terms of the error trap's numbers. Anything not listed takes
// the caller's fallback: "File not found" for opening, "Device I/O error" for reading.
constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, err::file_not_found},
    {ENOTDIR, err::path_not_found},
    {EBUSY, err::permission_denied},
    {ETXTBSY, err::permission_denied},
    {EAGAIN, err::permission_denied},  // also EWOULDBLOCK
    {ENOLCK, err::permission_denied},
    {EDEADLK, err::permission_denied},
    {EACCES, err::path_file_access_error},
    {EPERM, err::path_file_access_error},
    {EISDIR, err::path_file_access_error},
    {EROFS, err::path_file_access_error},
    {EIO, err::device_io_error},
    {ENXIO, err::disk_not_ready},
    {ENODEV, err::disk_not_ready},
    {ENOMEDIUM, err::disk_not_ready},
    {ESTALE, err::disk_not_ready},
    {EMEDIUMTYPE, err::disk_media_error},
    {EBADMSG, err::disk_media_error},
    {EUCLEAN, err::disk_media_error},
};

int error_for(int errno_value, int fallback) {
    for (const auto& m : kErrnoTable)
        if (m.errno_value == errno_value) return m.code;
    return fallback;
}

// ENOENT does not say which component is missing; a missing directory is its own error.
bool directory_part_missing(const std::string& name) {
    std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return false;
    std::string directory = slash == 0 ? "/" : name.substr(0, slash);
    struct stat st {};
    return ::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

}  // namespace

struct FileTable::OpenFile {
    int fd = -1;
    // Left uninitialised: every byte is written by read() before it is used.
    std::unique_ptr<char[]> buffer{new char[kBufferSize]};
    std::size_t pos = 0;  // next unread byte in buffer
    std::size_t len = 0;  // bytes of buffer that hold file data
    bool at_ctrl_z = false;  // a byte 26 was read: the file ends there for good

    // Carried between calls, so that a read failing mid-line loses nothing.
    bool lf_may_follow = false;  // the last line ended with CR; an LF next belongs to it
    bool line_started = false;
    bool last_was_data_lf = false;  // the line's last byte read (NULs included) was an LF
    std::string line;

    OpenFile() = default;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // True when unread bytes are in the buffer; false at the end of the file.
    bool fill() {
        if (pos < len) return true;
        if (at_ctrl_z) return false;
        ssize_t n;
        do {
            n = ::read(fd, buffer.get(), kBufferSize);
        } while (n < 0 && errno == EINTR);
        if (n < 0) raise_error(error_for(errno, err::device_io_error));
        pos = 0;
        len = static_cast<std::size_t>(n);
        if (const void* z = std::memchr(buffer.get(), kCtrlZ, len)) {
            len = static_cast<std::size_t>(static_cast<const char*>(z) - buffer.get());
            at_ctrl_z = true;
        }
        return len > 0;
    }

    void append_without_nul(const char* p, const char* end) {
        while (p < end && line.size() < FileTable::max_line_bytes) {
            const char* nul = static_cast<const char*>(std::memchr(p, '\0', end - p));
            const char* stop = nul ? nul : end;
            line.append(p, std::min(stop, p + (FileTable::max_line_bytes - line.size())));
            p = nul ? nul + 1 : end;
        }
    }

    std::string take_line() {
        std::string result = std::move(line);
        line.clear();
        line_started = false;
        last_was_data_lf = false;
        return result;
    }

    std::string read_line() {
        if (lf_may_follow && fill()) {
            if (buffer[pos] == '\n') ++pos;
            lf_may_follow = false;
        }
        for (;;) {
            if (!fill()) {
                if (!line_started) raise_error(err::input_past_end);
                return take_line();
            }
            line_started = true;
            const char* start = buffer.get() + pos;
            const char* end = buffer.get() + len;
            const char* cr = static_cast<const char*>(std::memchr(start, '\r', end - start));
            const char* stop = cr ? cr : end;
            append_without_nul(start, stop);
            if (stop > start) last_was_data_lf = stop[-1] == '\n';
            pos = static_cast<std::size_t>(stop - buffer.get());
            if (!cr) continue;

            ++pos;
            if (last_was_data_lf) {
                // A CR right after a line's own LF is data, not a line end.
                if (line.size() < FileTable::max_line_bytes) line += '\r';
                last_was_data_lf = false;
                continue;
            }
            lf_may_follow = true;
            return take_line();
        }
    }

    // Whether the CR at i ends a line, where a line starts at p with no data before it
    // and i >= p. It is data only right after the line's own LF; an LF right after a CR
    // that ended a line belongs to that line end, so a run of CR LF pairs takes its
    // answer from the byte before the run.
    static bool ends_line(const char* b, std::size_t p, std::size_t i, std::size_t* run_start = nullptr) {
        while (i > p + 1 && b[i - 1] == '\n' && b[i - 2] == '\r') i -= 2;
        if (run_start) *run_start = i;
        return i == p || b[i - 1] != '\n';
    }

    // Whether a line starts at q, where one starts at p <= q.
    static bool starts_line(const char* b, std::size_t p, std::size_t q) {
        if (q == p) return true;
        if (b[q - 1] == '\r') return ends_line(b, p, q - 1);
        return b[q - 1] == '\n' && q - 1 > p && b[q - 2] == '\r' && ends_line(b, p, q - 2);
    }

    // Looks for the key line in whole buffers: where the line rules cannot be met halfway
    // (at a line start, no NUL in the bytes looked at), the key followed by its CR is
    // searched for and only a hit at a line start counts; the rest goes line by line.
    // Per buffer, not per line: a line at a time the search ran at a fifth of the speed
    // of reading the file.
    bool skip_past(std::string_view key) {
        static constexpr std::size_t kMaxKey = 255;
        const bool plain = !key.empty() && key.size() <= kMaxKey &&
                           key.find_first_of(std::string_view("\r\n\0\x1a", 4)) == std::string_view::npos;
        if (lf_may_follow && fill()) {
            if (buffer[pos] == '\n') ++pos;
            lf_may_follow = false;
        }
        if (!plain || line_started || !fill()) return read_line() == key;

        const char* b = buffer.get();
        const std::size_t p = pos;
        const void* nul = std::memchr(b + p, '\0', len - p);
        const std::size_t end = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - b) : len;
        char needle[kMaxKey + 1];
        std::memcpy(needle, key.data(), key.size());
        needle[key.size()] = '\r';
        const std::size_t n = key.size() + 1;
        // The key's first byte is looked for alone while it is rare, as a key's letter is
        // in text; where it keeps turning up, the whole key is.
        int misses = 0;
        for (std::size_t from = p; end - from >= n;) {
            const void* hit = misses < 256 ? std::memchr(b + from, key[0], end - from - n + 1)
                                          : ::memmem(b + from, end - from, needle, n);
            if (!hit) break;
            const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - b);
            if (std::memcmp(b + q, needle, n) != 0) {
                ++misses;
                from = q + 1;
                continue;
            }
            if (starts_line(b, p, q)) {
                pos = q + n;
                lf_may_follow = true;
                return true;
            }
            from = q + 1;
        }
        // No key line in them: on to the last line start, the rest line by line.
        for (std::size_t limit = end; limit > p;) {
            const void* cr = ::memrchr(b + p, '\r', limit - p);
            if (!cr) break;
            const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(cr) - b);
            std::size_t run_start;
            if (ends_line(b, p, i, &run_start)) {
                pos = i + 1;
                if (pos == len) lf_may_follow = true;
                else if (b[pos] == '\n') ++pos;
                break;
            }
            limit = run_start;  // every CR of that run is data too
        }
        if (pos < len) return read_line() == key;
        return false;
    }
};

FileTable::FileTable() = default;
FileTable::~FileTable() = default;

namespace {
bool valid_number(int number) { return number >= 1 && number <= FileTable::max_number; }
}  // namespace

void FileTable::open_for_reading(std::string_view name, int number) {
    if (name.empty() || name.find('\0') != std::string_view::npos || !valid_number(number))
        raise_error(err::bad_file_name_or_number);
    if (files_[number]) raise_error(err::file_already_open);

    std::string path(name);
    auto file = std::make_unique<OpenFile>();
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open. Only regular files
    // are read: a device or a pipe could block or never end a line.
    file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file->fd < 0) {
        int e = errno;
        if (e == ENOENT && directory_part_missing(path)) raise_error(err::path_not_found);
        raise_error(error_for(e, err::file_not_found));
    }
    struct stat st {};
    if (::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode))
        raise_error(err::path_file_access_error);
    ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
    files_[number] = std::move(file);
}

std::string FileTable::read_file_line(int number) {
    if (!is_open(number)) raise_error(err::bad_file_name_or_number);
    return files_[number]->read_line();
}

bool FileTable::skip_past_line(int number, std::string_view line) {
    if (!is_open(number)) raise_error(err::bad_file_name_or_number);
    return files_[number]->skip_past(line);
}

void FileTable::close_file(int number) {
    if (!valid_number(number)) raise_error(err::bad_file_name_or_number);
    files_[number].reset();
}

void FileTable::close_all() {
    for (auto& file : files_) file.reset();
}

bool FileTable::is_open(int number) const { return valid_number(number) && files_[number]; }

bool FileTable::next_line_reads_file(int number) const {
    if (!is_open(number)) return false;
    const OpenFile& f = *files_[number];
    return f.pos >= f.len && !f.at_ctrl_z;
}

int FileTable::open_count() const {
    int count = 0;
    for (const auto& file : files_)
        if (file) ++count;
    return count;
}

}  // namespace console
