// The whole application on the virtual terminal: build it, script keys, run it, look at it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "console/ansi_display.h"
#include "console/console.h"
#include "support/sim.h"
#include "support/temp_dir.h"

namespace sim {

// The screens a person can tell apart by what they show.
enum class Shown { none, title, menu_1, menu_2, menu_3, reader, help, exit, error, other };
Shown shown(const console::Screen& screen);
const char* name_of(Shown s);

// What a run shows its screen on: the grid as it stands (the host), or the bytes the
// program would send a terminal, through the renderer.
enum class Output { grid, ansi };

// Runs with the current directory set to a directory of data files for the run's length.
class AppRun {
public:
    // data_dir: where the reader finds its files; empty means the bundled data/.
    explicit AppRun(std::filesystem::path data_dir = {}, console::LocalTime start = {2026, 12, 22, 10, 0, 0, 0},
                    Output output = Output::grid);
    explicit AppRun(Output output) : AppRun({}, {2026, 12, 22, 10, 0, 0, 0}, output) {}
    ~AppRun();

    Host host;
    console::AnsiDisplay ansi{host};  // the display of an Output::ansi run
    console::Console con;

    // Runs until the program waits for a key with nothing left to type, or exits.
    void run();

    const console::Screen& screen() const { return con.screen(); }
    bool exited() const { return exit_status >= 0; }
    int exit_status = -1;
    // Screens in the order they were seen at waits, repeats of the same one folded.
    std::vector<Shown> seen;
    // Every time the program waits, the screen it shows.
    std::vector<Shown> at_waits;

    // Conditions for host.when().
    std::function<bool()> showing(Shown s) const;
    std::function<bool()> waiting_on(Shown s) const;
    std::function<bool()> row_has(int row, std::string text) const;

private:
    std::filesystem::path old_dir_;
};

// A directory of data files written from the given contents, removed afterwards.
class DataDir : public TempDir {
public:
    DataDir() : TempDir("data") {}
};

// Lines joined with CR LF, the data files' line end.
std::string crlf(const std::vector<std::string>& lines);

}  // namespace sim
