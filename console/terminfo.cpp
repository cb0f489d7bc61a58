/*
 * Reads a compiled terminfo entry into vectors indexed as the format numbers its capabilities.
 * load() builds the directory list from the environment for load_from(), which finds the file and
 * gives its bytes to parse(). Parsing moves one cursor forward through header, names, flags,
 * numbers, string offsets and string table, then through an optional extended part. A failed read
 * sticks in the cursor, so parse() checks ok() after a group of reads, before it relies on them.
 */
#include "console/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace console {

namespace {

constexpr int legacy_magic = 0432;
constexpr int wide_magic = 01036;  // numbers are 32-bit
constexpr size_t max_entry = 1 << 16;

// A bounds-checked cursor over the entry's bytes.
class Bytes {
public:
    explicit Bytes(std::string_view b) : b_(b) {}
    bool ok() const { return ok_; }
    size_t at() const { return at_; }
    // Little-endian and sign-extended: the bytes FF FF give -1, which marks an absent string. A
    // failed read gives 0, which looks like a valid value until ok() is asked.
    int short_at() {
        if (at_ + 2 > b_.size()) return fail();
        int v = static_cast<int16_t>(static_cast<uint8_t>(b_[at_]) | static_cast<uint8_t>(b_[at_ + 1]) << 8);
        at_ += 2;
        return v;
    }
    std::string_view take(size_t n) {
        // Compared with what is left, not as at_ + n, which could wrap for a huge n; at_ never
        // passes the size, so the subtraction cannot.
        if (n > b_.size() - at_) {
            fail();
            return {};
        }
        std::string_view v = b_.substr(at_, n);
        at_ += n;
        return v;
    }
    // Skips the padding byte before 16-bit data: after a 12-byte header, 15 bytes of names and 38
    // flags the cursor is at 65 and moves to 66.
    void align() {
        if (at_ % 2) take(1);
    }
    bool at_end() const { return at_ >= b_.size(); }

private:
    int fail() {
        ok_ = false;
        // Moving to the end makes later reads of one byte or more fail too.
        at_ = b_.size();
        return 0;
    }
    std::string_view b_;
    size_t at_ = 0;
    bool ok_ = true;
};

// The NUL-terminated string at offset in table; nullopt for an absent (negative) offset.
std::optional<std::string> string_at(std::string_view table, int offset) {
    if (offset < 0 || static_cast<size_t>(offset) >= table.size()) return std::nullopt;
    size_t end = table.find('\0', static_cast<size_t>(offset));
    // Text that runs off the table without a NUL counts as absent.
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(table.substr(static_cast<size_t>(offset), end - static_cast<size_t>(offset)));
}

// The value of name in (name, value) pairs in the order read, the last one read if the
// name is given twice; nullptr if it is absent.
template <typename Value>
const Value* find_name(const std::vector<std::pair<std::string, Value>>& pairs, std::string_view name) {
    auto it = std::find_if(pairs.rbegin(), pairs.rend(), [&](const auto& p) { return p.first == name; });
    return it == pairs.rend() ? nullptr : &it->second;
}

// The name becomes the last part of a path: a slash would lead to another directory, and a NUL
// would cut the path short at c_str().
bool safe_name(std::string_view term) {
    return !term.empty() && term.front() != '.' && term.find('/') == std::string_view::npos &&
           term.find('\0') == std::string_view::npos;
}

// Without waiting on whatever is there: non-blocking, so that opening a FIFO returns at
// once, and then only a regular file of an entry's size is read.
std::optional<std::string> read_small_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> data;
    // Asked of the open descriptor, not the path, so the answer is about the very file that is
    // read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<size_t>(st.st_size) <= max_entry) {
        data.emplace();
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                data->append(buf, static_cast<size_t>(n));
                // The file may have grown since fstat, so the limit is checked again on what was
                // really read.
                if (data->size() > max_entry) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        if (data->size() > max_entry) data.reset();
    }
    ::close(fd);
    return data;
}

// Splits at colons; an empty element stands for the system directory, so ":/opt/ti" gives
// /usr/share/terminfo, then /opt/ti.
void add_dirs(const char* list, std::vector<std::string>& dirs) {
    if (!list) return;
    std::string_view rest(list);
    while (!rest.empty()) {
        const size_t colon = std::min(rest.find(':'), rest.size());
        const std::string_view d = rest.substr(0, colon);
        dirs.push_back(d.empty() ? "/usr/share/terminfo" : std::string(d));
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
}

}  // namespace

// A fault in the standard part gives nullopt, while one in the extended part still returns the
// standard capabilities read before it.
std::optional<TermInfo> TermInfo::parse(std::string_view bytes) {
    Bytes in(bytes);
    const int magic = in.short_at();
    if (magic != legacy_magic && magic != wide_magic) return std::nullopt;
    const size_t number_size = magic == wide_magic ? 4 : 2;
    // Declarators are initialised from left to right, so their order here has to be the header's
    // order.
    const int names = in.short_at(), nflags = in.short_at(), nnumbers = in.short_at(),
              ntexts = in.short_at(), table_size = in.short_at();
    if (!in.ok() || names < 0 || nflags < 0 || nnumbers < 0 || ntexts < 0 || table_size < 0) return std::nullopt;

    TermInfo t;
    in.take(static_cast<size_t>(names));
    // Only a byte of exactly 1 sets a flag; other values count as not set.
    for (char c : in.take(static_cast<size_t>(nflags))) t.flags_.push_back(c == 1);
    in.align();
    for (int i = 0; i < nnumbers; ++i) {
        const std::string_view n = in.take(number_size);
        if (n.size() != number_size) break;
        int32_t v = 0;
        if (number_size == 2) {
            v = static_cast<int16_t>(static_cast<uint8_t>(n[0]) | static_cast<uint8_t>(n[1]) << 8);
        } else {
            v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(n[0])) |
                                     static_cast<uint32_t>(static_cast<uint8_t>(n[1])) << 8 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(n[2])) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(n[3])) << 24);
        }
        t.numbers_.push_back(v < 0 ? -1 : v);
    }
    // The offsets come before the table they point into, so they are kept until it has been read.
    std::vector<int> offsets;
    for (int i = 0; i < ntexts; ++i) offsets.push_back(in.short_at());
    const std::string_view table = in.take(static_cast<size_t>(table_size));
    if (!in.ok()) return std::nullopt;
    for (int o : offsets) t.texts_.push_back(string_at(table, o));

    // The extended part: its own counts, then values, then the names of all of them.
    in.align();
    // Also taken when the padding byte itself is missing: align() then fails and leaves the cursor
    // at the end.
    if (in.at_end()) return t;
    const int eflags = in.short_at(), enumbers = in.short_at(), etexts = in.short_at();
    in.short_at();  // how many table entries: the values and names of the strings
    const int etable_size = in.short_at();
    if (!in.ok() || eflags < 0 || enumbers < 0 || etexts < 0 || etable_size < 0) return t;
    std::vector<bool> flag_values;
    for (char c : in.take(static_cast<size_t>(eflags))) flag_values.push_back(c == 1);
    in.align();
    // Extended numbers are not kept, but their bytes must be passed to reach the string offsets,
    // and their names still take up places in name_offsets.
    in.take(static_cast<size_t>(enumbers) * number_size);
    std::vector<int> value_offsets, name_offsets;
    for (int i = 0; i < etexts; ++i) value_offsets.push_back(in.short_at());
    for (int i = 0; i < eflags + enumbers + etexts; ++i) name_offsets.push_back(in.short_at());
    const std::string_view etable = in.take(static_cast<size_t>(etable_size));
    if (!in.ok()) return t;
    // Names follow the string values in the table; name offsets count from there.
    size_t names_start = 0;
    for (int o : value_offsets) {
        // Each value ends one past its NUL, and the furthest end wins: "ab" at 0 ends at 3, "xyz"
        // at 3 ends at 7, so the names start at 7.
        if (auto s = string_at(etable, o)) names_start = std::max(names_start, static_cast<size_t>(o) + s->size() + 1);
    }
    const std::string_view name_table = etable.substr(std::min(names_start, etable.size()));
    for (int i = 0; i < eflags; ++i) {
        if (auto n = string_at(name_table, name_offsets[static_cast<size_t>(i)]))
            t.ext_flags_.emplace_back(std::move(*n), flag_values[static_cast<size_t>(i)]);
    }
    for (int i = 0; i < etexts; ++i) {
        // String names come after those of flags and numbers: with 2 flags and 1 number, the first
        // string's name is at index 3.
        auto n = string_at(name_table, name_offsets[static_cast<size_t>(eflags + enumbers + i)]);
        auto v = string_at(etable, value_offsets[static_cast<size_t>(i)]);
        if (n && v) t.ext_texts_.emplace_back(std::move(*n), std::move(*v));
    }
    return t;
}

std::optional<TermInfo> TermInfo::load_from(std::string_view term, const std::vector<std::string>& dirs) {
    if (!safe_name(term)) return std::nullopt;
    const std::string name(term);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
    for (const std::string& dir : dirs) {
        // Entries are filed under the first letter or its hex code, so "xterm" is looked for in x,
        // then in 78.
        for (const std::string& sub : {std::string(1, name[0]), std::string(hex)}) {
            // The first file that can be read decides, even if it is malformed: later directories
            // are not tried then.
            if (auto data = read_small_file(dir + "/" + sub + "/" + name)) return parse(*data);
        }
    }
    return std::nullopt;
}

std::optional<TermInfo> TermInfo::load(std::string_view term) {
    std::vector<std::string> dirs;
    if (const char* t = std::getenv("TERMINFO")) dirs.push_back(t);
    if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
    add_dirs(std::getenv("TERMINFO_DIRS"), dirs);
    for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) dirs.push_back(d);
    return load_from(term, dirs);
}

bool TermInfo::flag(Flag f) const {
    const size_t i = static_cast<size_t>(f);
    // An entry may hold fewer flags than the format defines; those past its end read as false.
    return i < flags_.size() && flags_[i];
}

std::optional<int> TermInfo::number(Number n) const {
    const size_t i = static_cast<size_t>(n);
    if (i >= numbers_.size() || numbers_[i] < 0) return std::nullopt;
    return numbers_[i];
}

std::optional<std::string> TermInfo::text(Text t) const {
    const size_t i = static_cast<size_t>(t);
    return i < texts_.size() ? texts_[i] : std::nullopt;
}

bool TermInfo::extended_flag(std::string_view name) const {
    const bool* value = find_name(ext_flags_, name);
    return value && *value;
}

std::optional<std::string> TermInfo::extended_text(std::string_view name) const {
    const std::string* value = find_name(ext_texts_, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

}  // namespace console
