// Wires the browser terminal, which is its display too, and the system clock into the
// console and runs the reader in the page. The data files are fetched into the module's
// file system first.
#include <emscripten.h>

#include <exception>
#include <string>

#include "app/flow.h"
#include "app/data_files.h"
#include "console/browser_terminal.h"
#include "console/console.h"
#include "console/error.h"

// Fetches each named file (one name a line) from the page's data/ into /data; a file the
// server lacks is left out, and the reader reports it as it would a missing file.
EM_ASYNC_JS(void, tv_js_load, (const char* names), { await Module.tvLoad(UTF8ToString(names).split('\n'), '/data'); });

int main() {
    std::string names;
    for (std::string_view name : app::data_file_names) {
        if (!names.empty()) names += '\n';
        names += name;
    }
    tv_js_load(names.c_str());
    const std::string dirs[] = {"/data"};
    app::settle_data_directory(dirs);

    console::BrowserTerminal terminal;
    console::SystemClock clock;
    console::Console con(terminal, clock, terminal);
    terminal.attach(con);

    int status = 0;
    std::string message;
    try {
        app::run_application(con);
    } catch (const console::ProgramExit& e) {
        status = e.status;
    } catch (...) {
        status = 1;
        message = console::describe_failure(std::current_exception());
    }
    con.flush();
    terminal.ended(status, message);
    return status;
}
