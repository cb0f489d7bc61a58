/*
 * Turns the command-line arguments into a Command and carries it out as plain text on the given
 * streams. Parsing reports problems as a usage_error command instead of throwing, so run_command
 * is the one place that writes messages and picks the exit status. Listing and usage texts are
 * built from the shared catalogue and file names. Printing a passage opens the data file in the
 * current directory, so the working directory has to be settled before run_command is called.
 */
#include "app/cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ostream>
#include <stdexcept>

#include "app/catalogue.h"
#include "app/data_files.h"
#include "app/passage.h"
#include "console/cp437.h"
#include "console/error.h"
#include "console/files.h"

namespace app {

namespace {

// Kept apart from the body because a usage error prints this line alone, while --help prints both.
constexpr std::string_view kSynopsis = "Usage: tolvanes [--help | --version | --list | --print N]\n";

constexpr std::string_view kUsageBody =
    "\n"
    "A full-screen reader of 39 short stories from the first three gospels, in the\n"
    "King James text. Without options it needs an interactive terminal of at least\n"
    "80 columns by 25 rows; one that decodes UTF-8 shows every character as it is.\n"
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
    "\n"
    "Terminals that keep F1 or F10 for their own help or menu:\n"
    "  GNOME Terminal  Preferences, General: untick the menu accelerator key (F10);\n"
    "                  Preferences, Shortcuts: disable Help, Contents (F1)\n"
    "  Xfce Terminal   Preferences, Advanced: disable the menu and help shortcut\n"
    "                  keys; or ShortcutsNoMenukey=TRUE, ShortcutsNoHelpkey=TRUE in\n"
    "                  ~/.config/xfce4/terminal/terminalrc\n"
    "  tmux            where ~/.tmux.conf binds them: tmux unbind -n F1,\n"
    "                  tmux unbind -n F10\n"
    "\n"
    "TOLVANES_TRICKS_OFF=all (or a list: repeat,wrap,erase,...) turns off what the\n"
    "program uses of the terminal, for one that draws something wrong.\n"
    "\n";

// An argument echoed in a message: any byte but printable ASCII is shown as \xNN, so
// neither a control byte nor a C1 control in UTF-8 can act on the terminal.
std::string printable(std::string_view arg) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (char c : arg) {
        // Plain char may be signed, in which case a byte such as 0xE9 would be negative and the
        // shift below would give a negative index into hex.
        auto b = static_cast<unsigned char>(c);
        if (b < ' ' || b > '~') {
            out += "\\x";
            // High half first, then low: byte 0x1B is written as \x1b.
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

// Accepts a string only when from_chars consumes all of it. "7" and "007" give 7; "7x" stops
// early, "+7" and " 7" do not parse, and a number too large for int sets ec. The output may have
// been written even when the result is false, as with "40", so callers must test the result first.
bool parse_entry_number(std::string_view s, int& number) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
    return !s.empty() && ec == std::errc{} && end == s.data() + s.size() && number >= 1 &&
           number <= static_cast<int>(catalogue().size());
}

std::string glyphs(std::string_view line) {
    std::string out;
    // A lower bound only, since a glyph outside ASCII takes several bytes in UTF-8.
    out.reserve(line.size());
    for (char c : line) out += console::cp437_glyph(static_cast<uint8_t>(c));
    return out;
}

}  // namespace

Command parse_command_line(std::span<const std::string_view> args) {
    if (args.empty()) return {};
    std::string_view option = args[0];
    // The number of arguments the option needs after it; both count checks below are built on it.
    size_t operands = option == "--print" ? 1 : 0;
    if (option != "--help" && option != "--version" && option != "--list" && option != "--print")
        return usage_error("unknown argument '" + printable(option) + "'");
    if (args.size() < 1 + operands) return usage_error("--print needs an entry number");
    // The first surplus argument is the one named: "--list 5" reports 5, and "--print 3 4" reports
    // 4.
    if (args.size() > 1 + operands)
        return usage_error("unexpected argument '" + printable(args[1 + operands]) + "'");
    if (option == "--help") return command_of(Command::help);
    if (option == "--version") return command_of(Command::version);
    if (option == "--list") return command_of(Command::list);
    int number = 0;
    // The count checks above guarantee that args[1] exists here.
    if (!parse_entry_number(args[1], number))
        return usage_error("no entry '" + printable(args[1]) + "': the entries are 1 to 39");
    return command_of(Command::print, number);
}

std::string usage_text(const ProgramFacts& facts) {
    std::string text(kSynopsis);
    text += kUsageBody;
    text += "The data files";
    for (std::string_view name : data_file_names) {
        text += ' ';
        text += name;
    }
    text += " are looked for in\nthe current directory, then in:\n";
    // Views into facts.data_directories, which outlives this call. Keeping the first of any
    // repeats preserves the order in which the directories are tried.
    std::vector<std::string_view> named;
    for (std::string_view dir : facts.data_directories) {
        if (dir.empty() || std::find(named.begin(), named.end(), dir) != named.end()) continue;
        named.push_back(dir);
        text += "  " + std::string(dir) + "\n";
    }
    return text;
}

std::string catalogue_listing() {
    std::string out;
    for (const CatalogueEntry& e : catalogue()) {
        out += std::to_string(e.number) + "  " + std::string(e.title) + " —";
        // A space before the first reference written and "; " before later ones, whichever gospel
        // comes first. Entry 2 has no Mark reference and gives " Matthew 7:24-27; Luke 6:47-49";
        // entry 21 gives " Mark 4:26-29".
        std::string_view separator = " ";
        for (size_t g = 0; g < e.references.size(); ++g) {
            if (e.references[g].empty()) continue;
            out += std::string(separator) + std::string(gospel_names[g]) + " " + std::string(e.references[g]);
            separator = "; ";
        }
        out += "\n";
    }
    return out;
}

std::string passage_text(int entry) {
    const CatalogueEntry& c = catalogue_entry(entry);
    const std::string file(c.data_file);
    constexpr int number = passage_file;
    console::FileTable files;
    auto fault = [&](std::string what) { return PassageFault{file, std::move(what)}; };
    try {
        files.open_for_reading(file, number);
    } catch (const console::ConsoleError& e) {
        throw fault(std::string(console::error_message(e.code)));
    }

    // Tells apart the two ways of running out of file: before the key line was reached, or after
    // it while looking for the end line.
    bool found = false;
    std::string out;
    try {
        skip_to_key_line(c.key_line, [&](std::string_view key) { return files.skip_past_line(number, key); });
        found = true;
        // Ends by the return at the end line or by an exception from the read. Text gathered
        // before a failure is dropped, so a caller never gets part of a passage.
        for (;;) {
            std::string line = files.read_file_line(number);
            // Compared as raw bytes and as a whole line, before glyph conversion, so a line that
            // merely contains END stays in the passage.
            if (line == passage_end) return out;
            out += glyphs(line);
            out += '\n';
        }
    } catch (const console::ConsoleError& e) {
        // Errors other than end of file keep their own message; the two below are specific to end
        // of file.
        if (e.code != console::err::input_past_end) throw fault(std::string(console::error_message(e.code)));
        if (!found) throw fault("no entry " + std::to_string(entry) + " (no line " + std::string(c.key_line) + ")");
        throw fault("entry " + std::to_string(entry) + " has no line END");
    }
}

int run_command(const Command& command, const ProgramFacts& facts, std::ostream& out, std::ostream& err) {
    int status = 0;
    switch (command.kind) {
        case Command::run:
            // A caller must start the full-screen reader itself for this kind; arriving here is a
            // program error, not a user error.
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
                // The whole text is built before anything is written, so a PassageFault leaves the
                // output empty.
                out << passage_text(command.entry);
            } catch (const PassageFault& f) {
                err << "tolvanes: " << f.file << ": " << f.fault << "\n";
                status = 1;
            }
            break;
    }
    // Cleared so that a value left by an earlier call is not reported as the cause; if it is still
    // zero after a failure, the message gives no reason.
    errno = 0;
    // Buffered output may fail only when it is pushed out, for example on a full disk, so the
    // stream is tested after the flush.
    out.flush();
    if (!out) {
        int e = errno;
        err << "tolvanes: cannot write the output" << (e ? std::string(": ") + std::strerror(e) : "") << "\n";
        return 1;
    }
    return status;
}

}  // namespace app
