// The spine of the application: start-up, the screen loop, and the moves between screens.
#include <stdexcept>

#include "app/application.h"
#include "console/error.h"
#include "console/numbers.h"

namespace app {

using console::ConsoleError;

void Application::run_application() {
    start_up();
    ScreenId next = ScreenId::title;
    std::optional<int> failure;
    for (;;) {
        try {
            if (failure) {
                int code = *failure;
                failure.reset();
                error_trap(code);
            }
            run_screen(next);
            throw std::logic_error("a screen ended without continuing at another");
        } catch (const ContinueAt& c) {
            next = c.screen;
        } catch (const ConsoleError& e) {
            failure = e.code;
        }
    }
}

void Application::start_up() {
    con.set_timer_handler(10, [this] { draw_clock_header(); });
    con.set_key_handler(1, [this] { on_f1(); });
    con.set_key_handler(2, [this] { on_f2(); });
    con.set_key_handler(10, [this] { on_f10(); });
    // The error handler is the flow's own: error_trap, entered from the screen loop.
}

void Application::run_screen(ScreenId screen) {
    current_screen = screen;
    switch (screen) {
        case ScreenId::title: title_screen(); break;
        case ScreenId::menu_page_1: menu_page(1); break;
        case ScreenId::menu_page_2: menu_page(2); break;
        case ScreenId::menu_page_3: menu_page(3); break;
        case ScreenId::reader: run_reader();
    }
}

void Application::continue_at(ScreenId screen) {
    con.service_events();
    throw ContinueAt{screen};
}

void Application::wait_for_enter() {
    for (;;) {
        con.service_events();
        std::string key = con.read_key();
        if (key == "\r") return;
        if (key.empty()) con.wait_for_key_or_event();
    }
}

ScreenId Application::menu_page_for(int selection) {
    if (selection <= 15) return ScreenId::menu_page_1;
    if (selection <= 30) return ScreenId::menu_page_2;
    return ScreenId::menu_page_3;
}

void Application::title_screen() {
    con.screen_shown("Title");
    draw_title_screen();
    con.pause_seconds(1);
    con.arm_trap(10);
    con.arm_trap(2);
    write_title_key_hints();
    wait_for_enter();
    continue_at(ScreenId::menu_page_1);
}

void Application::menu_page(int page) {
    static constexpr ScreenId kNext[] = {ScreenId::menu_page_2, ScreenId::menu_page_3, ScreenId::title};
    static constexpr ScreenId kSelf[] = {ScreenId::menu_page_1, ScreenId::menu_page_2, ScreenId::menu_page_3};
    static constexpr int kFirst[] = {1, 16, 31}, kLast[] = {15, 30, 39};

    show_menu_page(page);
    con.service_events();
    if (menu_answer.empty()) continue_at(kNext[page - 1]);
    con.service_events();
    selection_number = console::nearest_integer(console::text_to_number(menu_answer));
    con.service_events();
    if (selection_number < kFirst[page - 1] || selection_number > kLast[page - 1]) continue_at(kSelf[page - 1]);
    select_entry();
    continue_at(ScreenId::reader);
}

void Application::error_trap(int code) {
    if (con.events().handling_error()) fatal_ending(code);
    con.events().begin_error(code);
    try {
        show_error_screen();
    } catch (const ConsoleError& e) {
        fatal_ending(e.code);
    }
    con.events().end_error();
    continue_at(menu_page_for(selection_number));
}

void Application::fatal_ending(int code) {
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
