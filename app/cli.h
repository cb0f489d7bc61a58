// The command-line options: plain-text answers on stdout that need no terminal.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the command line asks for.
struct Command {
    enum Kind { run, help, version, list, print, usage_error };
    Kind kind = run;
    int entry = 0;        // print: 1 to 39
    std::string problem;  // usage_error: what was wrong, for the first line of the message
};

// The arguments after the program name. No arguments: run the full-screen reader.
Command parse_command_line(std::span<const std::string_view> args);

// What the texts name: the version, and the directories searched for the data files
// after the current directory, in the order they are tried (empty ones and repeats are
// left out of the texts).
struct ProgramFacts {
    std::string_view version;
    std::vector<std::string> data_directories;
};

// The short usage that --help prints.
std::string usage_text(const ProgramFacts& facts);

// The catalogue, one entry a line, with the titles and references the menu rows show:
// "1  Lamp Under the Basket — Matthew 5:14-16; Mark 4:21,22; Luke 8:16,17; 11:33-36".
std::string catalogue_listing();

// A data file that cannot give a passage: the file's name and what is wrong.
struct PassageFault {
    std::string file;
    std::string fault;
};

// The passage of entry 1 to 39, found by the reader's search: in the entry's data file in
// the current directory, from the line after the key line "Q<n>:" up to the line "END".
// Every byte, control bytes included, is written as its code page 437 glyph; each line
// ends in LF. Throws PassageFault.
std::string passage_text(int entry);

// Carries out a command other than run. Gives the exit status: 0 done, 1 a data file or
// the output failed, 2 a usage error.
int run_command(const Command& command, const ProgramFacts& facts, std::ostream& out, std::ostream& err);

}  // namespace app
