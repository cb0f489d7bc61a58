// The spine of the application: the screen loop, the error trap, and the moves between screens.
#include "app/flow.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

#include "app/catalogue.h"
#include "app/fixed_screens.h"
#include "app/handlers.h"
#include "app/menu_page.h"
#include "app/reader.h"
#include "app/run_state.h"
#include "app/screens.h"
#include "app/step.h"
#include "app/title_screen.h"
#include "console/error.h"

namespace app {

using console::ConsoleError;

namespace {

ScreenId run_screen(console::Console& con, RunState& run, ScreenId screen) {
    switch (screen) {
        case ScreenId::title: return title_screen(con);
        case ScreenId::menu_page_1: return MenuPage(con, run, 1).run();
        case ScreenId::menu_page_2: return MenuPage(con, run, 2).run();
        case ScreenId::menu_page_3: return MenuPage(con, run, 3).run();
        case ScreenId::reader: return Reader(con, run).run();
    }
    throw std::logic_error("no such screen");
}

// A failure of a console call: the error screen, then the selection's menu page. A failure
// while the error screen is up cannot be trapped again.
ScreenId error_trap(console::Console& con, const RunState& run, int code) {
    if (con.events().handling_error()) fatal_ending(con, code);
    con.events().begin_error(code);
    try {
        show_error_screen(con);
    } catch (const ConsoleError& e) {
        fatal_ending(con, e.code);
    }
    con.events().end_error();
    return menu_page_for(run.selection_number);
}

}  // namespace

void run_application(console::Console& con) {
    // A process's first exception binds the unwinder's symbols and finds its tables, some
    // 15,000 instructions that would otherwise hold up the first key that leaves a screen
    // (F10's help, left with Enter): paid once here, before the title is drawn.
    try {
        throw ContinueAt{ScreenId::title};
    } catch (const ContinueAt&) {
    }
    RunState run;
    install_handlers(con, run);
    ScreenId next = ScreenId::title;
    std::optional<int> failure;
    for (;;) {
        try {
            if (failure) {
                int code = *failure;
                failure.reset();
                next = error_trap(con, run, code);
            } else {
                next = run_screen(con, run, next);
            }
            // Between one screen and the next.
            step(con);
        } catch (const ContinueAt& c) {
            next = c.screen;
        } catch (const ConsoleError& e) {
            failure = e.code;
        }
    }
}

void continue_at(console::Console& con, ScreenId screen) {
    step(con);
    throw ContinueAt{screen};
}

ScreenId menu_page_screen(int page) {
    static constexpr ScreenId kPages[] = {ScreenId::menu_page_1, ScreenId::menu_page_2, ScreenId::menu_page_3};
    return kPages[page - 1];
}

ScreenId menu_page_for(int selection) { return menu_page_screen(menu_page_of(selection)); }

void fatal_ending(console::Console& con, int code) {
    console::Screen& s = con.screen();
    if (s.col() != 1) s.line_end();
    char address[16];
    snprintf(address, sizeof address, "%04X:%04X", 0, static_cast<unsigned>(code) & 0xFFFF);
    s.write_text(std::string(console::error_message(code)) + " in line 0 of module TOLVANES at address " + address,
                 true);
    s.line_end();
    s.write_text("Hit any key to return to system", false);
    con.hit_any_key();
    s.line_end();
    con.close_all_files();
    throw console::ProgramExit{0};
}

}  // namespace app
