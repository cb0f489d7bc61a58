// What F1, F2 and F10 do while their traps are armed.
#include "app/application.h"

namespace app {

void Application::on_f1() { continue_at(menu_page_for(selection_number)); }

void Application::on_f2() { show_exit_screen(); }

void Application::on_f10() {
    show_help_screen();
    continue_at(menu_page_for(selection_number));
}

}  // namespace app
