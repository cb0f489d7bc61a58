#include "app/cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <ostream>
#include <stdexcept>

#include "app/catalogue.h"
#include "app/data_files.h"
#include "app/menu_tables.h"
#include "console/cp437.h"
#include "console/error.h"
#include "console/files.h"

namespace app {

namespace {

constexpr std::string_view kSynopsis = "Usage: tolvanes [--help | --version | --list | --print N]\n";

constexpr std::string_view kUsageBody =
    "\n"
    "A full-screen reader of 39 short stories from the first three gospels, in the\n"
    "King James text. Without options it needs an interactive terminal of at least\n"
    "80 columns by 25 rows, in UTF-8.\n"
    "\n"
    "Options:\n"
    "  --help      print this text\n"
    "  --version   print the version\n"
    "  --list      print the catalogue: number, title and references, one a line\n"
    "  --print N   print the passage of entry N (1 to 39) as plain text\n"
    "\n"
    "Keys:\n"
    "  Enter       title and help screens: the catalogue; menu page: the next page;\n"
    "              reader: the next page, after the last one the menu page\n"
    "  N Enter     menu page: read entry N\n"
    "  F1          reader: back to the menu page\n"
    "  F10         title screen: the help screen\n"
    "  F2          title and help screens: quit\n"
    "  Ctrl+C      at an answer line: leave the program\n"
    "\n";

constexpr std::string_view kGospels[] = {"Matthew", "Mark", "Luke"};
constexpr int kEntries = 39;

// An argument echoed in a message: any byte but printable ASCII is shown as \xNN, so
// neither a control byte nor a C1 control in UTF-8 can act on the terminal.
std::string printable(std::string_view arg) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : arg) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7e) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

Command command_of(Command::Kind kind, int entry = 0) { return {kind, entry, {}}; }
Command usage_error(std::string problem) { return {Command::usage_error, 0, std::move(problem)}; }

std::string_view trim(std::string_view s) {
    size_t first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// One catalogue entry as its menu rows give it: the title and each gospel's references.
struct ListedEntry {
    std::string title;
    std::string references[3];
};

void append(std::string& to, std::string_view part, std::string_view separator) {
    if (part.empty()) return;
    if (!to.empty()) to += separator;
    to += part;
}

// A table row is "║ n) title │ Matthew │ Mark │ Luke ║"; a row whose first cell has no
// number continues the entry above it.
void read_menu_page(int page, std::map<int, ListedEntry>& entries) {
    static constexpr std::string_view outer = "║", inner = "│";
    auto rows = menu_table_rows(page);
    // Rows 0 to 2 are the top frame, the column headings and their rule; the last is the bottom frame.
    int current = 0;
    for (size_t r = 3; r + 1 < rows.size(); ++r) {
        std::string_view row = rows[r];
        if (!row.starts_with(outer) || !row.ends_with(outer))
            throw std::logic_error("a menu row without its frame");
        row = row.substr(outer.size(), row.size() - 2 * outer.size());
        std::string_view cells[4];
        for (int c = 0; c < 4; ++c) {
            size_t bar = c < 3 ? row.find(inner) : row.size();
            if (bar == std::string_view::npos) throw std::logic_error("a menu row with too few columns");
            cells[c] = trim(row.substr(0, bar));
            row = c < 3 ? row.substr(bar + inner.size()) : std::string_view{};
        }
        std::string_view name = cells[0];
        int number = 0;
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (ec == std::errc{} && end != name.data() + name.size() && *end == ')') {
            current = number;
            name = trim(name.substr(static_cast<size_t>(end - name.data()) + 1));
        } else if (current == 0) {
            throw std::logic_error("a menu page begins with a continuation row");
        }
        ListedEntry& e = entries[current];
        append(e.title, name, " ");
        for (int g = 0; g < 3; ++g) append(e.references[g], cells[g + 1], "; ");
    }
}

bool parse_entry_number(std::string_view s, int& number) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && number >= 1 && number <= kEntries;
}

std::string glyphs(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (char c : line) out += console::cp437_glyph(static_cast<uint8_t>(c));
    return out;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
    if (args.empty()) return {};
    std::string_view option = args[0];
    size_t operands = option == "--print" ? 1 : 0;
    if (option != "--help" && option != "--version" && option != "--list" && option != "--print")
        return usage_error("unknown argument '" + printable(option) + "'");
    if (args.size() < 1 + operands) return usage_error("--print needs an entry number");
    if (args.size() > 1 + operands)
        return usage_error("unexpected argument '" + printable(args[1 + operands]) + "'");
    if (option == "--help") return command_of(Command::help);
    if (option == "--version") return command_of(Command::version);
    if (option == "--list") return command_of(Command::list);
    int number = 0;
    if (!parse_entry_number(args[1], number))
        return usage_error("no entry '" + printable(args[1]) + "': the entries are 1 to 39");
    return command_of(Command::print, number);
}

std::string usage_text(const ProgramFacts& facts) {
    std::string text(kSynopsis);
    text += kUsageBody;
    text += "The data files";
    for (std::string_view name : data_file_names) text += " " + std::string(name);
    text += " are looked for in\nthe current directory, then in:\n";
    std::vector<std::string_view> named;
    for (std::string_view dir : facts.data_directories) {
        if (dir.empty() || std::find(named.begin(), named.end(), dir) != named.end()) continue;
        named.push_back(dir);
        text += "  " + std::string(dir) + "\n";
    }
    return text;
}

std::string catalogue_listing() {
    std::map<int, ListedEntry> entries;
    for (int page = 1; page <= 3; ++page) read_menu_page(page, entries);
    std::string out;
    for (const CatalogueEntry& c : catalogue()) {
        auto it = entries.find(c.number);
        if (it == entries.end()) throw std::logic_error("a catalogue entry missing from the menu pages");
        const ListedEntry& e = it->second;
        out += std::to_string(c.number) + "  " + e.title + " —";
        std::string_view separator = " ";
        for (int g = 0; g < 3; ++g) {
            if (e.references[g].empty()) continue;
            out += std::string(separator) + std::string(kGospels[g]) + " " + e.references[g];
            separator = "; ";
        }
        out += "\n";
    }
    return out;
}

std::string passage_text(int entry) {
    const CatalogueEntry& c = catalogue_entry(entry);
    const std::string file(data_file_for(entry));
    constexpr int number = 1;
    console::FileTable files;
    auto fault = [&](std::string what) { return PassageFault{file, std::move(what)}; };
    try {
        files.open_for_reading(file, number);
    } catch (const console::ConsoleError& e) {
        throw fault(std::string(console::error_message(e.code)));
    }

    const std::string_view key = c.search_key;
    bool found = false;
    std::string out;
    try {
        for (;;) {
            std::string line = files.read_file_line(number);
            if (!found) {
                found = line == key;
                continue;
            }
            if (line == "END") return out;
            out += glyphs(line);
            out += '\n';
        }
    } catch (const console::ConsoleError& e) {
        if (e.code != console::err::input_past_end) throw fault(std::string(console::error_message(e.code)));
        if (!found) throw fault("no entry " + std::to_string(entry) + " (no line " + std::string(key) + ")");
        throw fault("entry " + std::to_string(entry) + " has no line END");
    }
}

int run_command(const Command& command, const ProgramFacts& facts, std::ostream& out, std::ostream& err) {
    int status = 0;
    switch (command.kind) {
        case Command::run:
            throw std::logic_error("the full-screen reader is not a command-line answer");
        case Command::usage_error:
            err << "tolvanes: " << command.problem << "\n"
                << kSynopsis << "Run 'tolvanes --help' for the keys and the data files.\n";
            return 2;
        case Command::help:
            out << usage_text(facts);
            break;
        case Command::version:
            out << "tolvanes " << facts.version << "\n";
            break;
        case Command::list:
            out << catalogue_listing();
            break;
        case Command::print:
            try {
                out << passage_text(command.entry);
            } catch (const PassageFault& f) {
                err << "tolvanes: " << f.file << ": " << f.fault << "\n";
                status = 1;
            }
            break;
    }
    errno = 0;
    out.flush();
    if (!out) {
        int e = errno;
        err << "tolvanes: cannot write the output" << (e ? std::string(": ") + std::strerror(e) : "") << "\n";
        return 1;
    }
    return status;
}

}  // namespace app
