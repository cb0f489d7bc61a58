// Wires the real terminal and clock into the console and runs the reader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <ext/stdio_sync_filebuf.h>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli.h"
#include "app/data_files.h"
#include "app/flow.h"
#include "console/console.h"
#include "console/error.h"
#include "console/terminal_kind.h"
#include "console/tty.h"

#ifndef TOLVANES_DATA_DIR
#define TOLVANES_DATA_DIR "/usr/local/share/tolvanes"
#endif
#ifndef TOLVANES_VERSION
#error "TOLVANES_VERSION comes from the build (cmake/packaging.cmake)"
#endif

namespace {

std::string executable_dir() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
}

}  // namespace

// Whatever escapes ends the program with status 1 and one line on standard error; the
// function try block destroys the console and then the terminal (which restores it)
// before the line is written.
int main(int argc, char** argv) try {
    // The data files are looked for in the current directory, beside the executable, in
    // the share/tolvanes of an install that was moved (a package unpacked elsewhere), and
    // in the data directory of the configured install prefix.
    const std::string exe_dir = executable_dir();
    // The kernel's path of the executable is absolute and normal, so its directory's parent
    // is what precedes the last slash (std::filesystem would add its pages to the resident set).
    const std::string moved_dir =
        exe_dir.empty() ? std::string() : exe_dir.substr(0, exe_dir.rfind('/')) + "/share/tolvanes";
    const std::string candidates[] = {exe_dir, moved_dir, TOLVANES_DATA_DIR};
    app::settle_data_directory(candidates);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const app::Command command = app::parse_command_line(args);
    if (command.kind != app::Command::run) {
        const app::ProgramFacts facts{TOLVANES_VERSION, {exe_dir, moved_dir, TOLVANES_DATA_DIR}};
        // Streams over stdout and stderr made here, as std::cout and std::cerr are, rather
        // than those: <iostream> would set up the C++ library's streams and locales at every
        // start, a large part of the full-screen reader's resident memory that it never uses.
        __gnu_cxx::stdio_sync_filebuf<char> out_buf(stdout), err_buf(stderr);
        std::ostream out(&out_buf), err(&err_buf);
        return app::run_command(command, facts, out, err);
    }

    auto tty = console::Tty::open();
    if (!tty) {
        std::fputs("tolvanes: needs an interactive terminal\n", stderr);
        return 1;
    }
    console::SystemClock clock;
    // What the terminal said of itself at start-up goes into its profile. The secondary
    // device attributes and XTVERSION answers come from the start-up probe; until it asks
    // for them, they are not known (std::nullopt), and the profile holds to terminfo.
    const std::optional<std::string> secondary_attributes = std::nullopt;
    const std::optional<std::string> terminal_version = std::nullopt;
    const auto facts = console::TerminalFacts::from_environment(tty->decodes_utf8(), tty->edits_columns(),
                                                                secondary_attributes, terminal_version);
    console::Console con(*tty, clock, console::profile_for(facts));
    tty->request_size(console::Screen::rows, console::Screen::cols);
    tty->set_finish_bytes(con.renderer().finish_sequence(con.screen()));
    tty->write(con.renderer().start_sequence());

    int status = 0;
    try {
        app::run_application(con);
    } catch (const console::ProgramExit& e) {
        status = e.status;
    }
    con.finish_output();
    tty->set_finish_bytes(con.renderer().finish_sequence(con.screen()));
    tty->restore();
    return status;
} catch (const console::ProgramExit& e) {
    return e.status;
} catch (...) {
    std::fprintf(stderr, "tolvanes: %s\n", console::describe_failure(std::current_exception()).c_str());
    return 1;
}
