#include "app/handlers.h"

#include "app/clock_header.h"
#include "app/fixed_screens.h"
#include "app/screens.h"

namespace app {

void install_handlers(console::Console& con, const RunState& run) {
    con.set_timer_handler(clock_period_seconds, [&con] { draw_clock_header(con); });
    con.set_key_handler(f1_trap, [&con, &run] { continue_at(con, menu_page_for(run.selection_number)); });
    con.set_key_handler(f2_trap, [&con] { show_exit_screen(con); });
    con.set_key_handler(f10_trap, [&con, &run] {
        show_help_screen(con);
        continue_at(con, menu_page_for(run.selection_number));
    });
    // The error handler is the flow's own: the error trap, entered from the screen loop.
}

}  // namespace app
