// The reader application: one flow of screens over the state that lives for the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"

namespace app {

enum class ScreenId { title, menu_page_1, menu_page_2, menu_page_3, reader };

// Thrown by continue_at: everything in progress is abandoned and the flow enters the screen.
struct ContinueAt {
    ScreenId screen;
};

// The author lines of the title, help and exit screens.
struct AuthorLines {
    std::string_view name = "the TOLVANES maintainers";
    std::string_view street = "the project's issue tracker";
    std::string_view town = "listed in the README";
};

class Application {
public:
    explicit Application(console::Console& console) : con(console) {}

    // Registers the handlers and runs the screens; leaves only by ProgramExit.
    [[noreturn]] void run_application();

    // The ending when a failure cannot be trapped: message, "Hit any key", exit status 0.
    [[noreturn]] void fatal_ending(int code);

    // State read by tests.
    int16_t selection_number = 0;
    std::string menu_answer;
    std::string search_key;
    std::string window_title;
    std::string error_answer;
    ScreenId current_screen = ScreenId::title;

private:
    // Flow.
    void start_up();
    void run_screen(ScreenId screen);
    [[noreturn]] void continue_at(ScreenId screen);
    void wait_for_enter();
    static ScreenId menu_page_for(int selection);
    void title_screen();
    void menu_page(int page);
    void error_trap(int code);

    // Menu pages.
    void show_menu_page(int page);
    void select_entry();
    void TOLVANE1();
    void TOLVANE2();
    void TOLVANE3();
    void write_table_rows(int page);

    // Reader.
    [[noreturn]] void run_reader();
    void reader_search();

    // Clock header.
    void draw_clock_header();

    // Fixed screens.
    void draw_title_screen();
    void write_title_key_hints();
    void TITLE1();
    void TITLE2();
    void show_help_screen();
    [[noreturn]] void show_exit_screen();
    void show_error_screen();

    // Handlers.
    void on_f1();
    void on_f2();
    void on_f10();

    console::Console& con;
    AuthorLines author;

    // Reader state, kept across readings.
    int16_t page_number = 0;
    bool positioned = false;
    int text_row = 0;
    std::string current_line;
    int16_t text_colour = 0;
};

}  // namespace app
