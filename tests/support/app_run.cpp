/*
 * Runs the whole application in-process and records the screens it passes through. The constructor
 * enters the data directory and hooks the host's waits, run() drives the program until it stops or
 * exits, and the destructor goes back to the old directory. The current directory belongs to the
 * whole process, so the lifetimes of two runs must nest.
 */
#include "support/app_run.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "app/flow.h"
#include "console/error.h"

namespace sim {

namespace fs = std::filesystem;

// The first match wins. Each text is compared as a UTF-8 prefix from a 1-based row and column; the
// menu pages differ only in the last digit.
Shown shown(const console::Screen& s) {
    if (shows(s, 12, 15, "An ERROR has OCCURRED")) return Shown::error;
    if (shows(s, 4, 22, "I hope you have found TOLVANES useful.")) return Shown::exit;
    if (shows(s, 3, 6, "[ TOLVANES HELP SCREEN ]")) return Shown::help;
    if (shows(s, 1, 32, "TOLVANES OF JESUS")) return Shown::reader;
    if (shows(s, 3, 32, "``TOLVANES OF JESUS''")) return Shown::title;
    if (shows(s, 4, 1, "║   TOLVANES of JESUS CHRIST      Page 1")) return Shown::menu_1;
    if (shows(s, 4, 1, "║   TOLVANES of JESUS CHRIST      Page 2")) return Shown::menu_2;
    if (shows(s, 4, 1, "║   TOLVANES of JESUS CHRIST      Page 3")) return Shown::menu_3;
    return Shown::other;
}

const char* name_of(Shown s) {
    // Indexed by the enumerator's value, so the order must follow Shown: reader is 5 and finds
    // "reader".
    static const char* const names[] = {"none", "title", "menu 1", "menu 2", "menu 3",
                                        "reader", "help", "exit", "error", "other"};
    return names[static_cast<int>(s)];
}

AppRun::AppRun(fs::path data_dir, console::LocalTime start, Output output)
    : host(start),
      con(host, host, output == Output::ansi ? static_cast<console::Display&>(ansi) : host),
      old_dir_(fs::current_path()) {
    if (data_dir.empty()) data_dir = fs::path(TOLVANES_SOURCE_DIR) / "data";
    fs::current_path(data_dir);
    host.on_wait = [this] {
        // Runs before any step types, so it sees the screen the program left: title, title, menu 1
        // makes three at_waits but two seen.
        Shown now = shown(con.screen());
        at_waits.push_back(now);
        if (seen.empty() || seen.back() != now) seen.push_back(now);
    };
}

AppRun::~AppRun() { fs::current_path(old_dir_); }

void AppRun::run() {
    try {
        // Other exceptions, such as the host's time limit, pass through to the test; Stop leaves
        // exit_status at -1.
        app::run_application(con);
    } catch (const Stop&) {
    } catch (const console::ProgramExit& e) {
        exit_status = e.status;
    }
}

std::function<bool()> AppRun::showing(Shown s) const {
    return [this, s] { return shown(con.screen()) == s; };
}

std::function<bool()> AppRun::waiting_on(Shown s) const {
    // Conditions are also tried at waits that are not for a key; the flag rules those out.
    return [this, s] { return host.waiting_for_key() && shown(con.screen()) == s; };
}

std::function<bool()> AppRun::row_has(int row, std::string text) const {
    return [this, row, text] { return row_text(con.screen(), row).find(text) != std::string::npos; };
}

std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace sim
