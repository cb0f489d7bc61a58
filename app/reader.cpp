// The passage reader: the entry's verses, 18 lines a page, in the exploding window.
#include "app/application.h"
#include "app/data_files.h"

namespace app {

namespace {

constexpr int data_file = 1;
constexpr int first_text_row = 5;
constexpr int full_page_row = 23;  // rows 5 to 22 hold 18 lines

bool starts_with(const std::string& line, std::string_view prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

// The window title without the blanks that pad it inside the frame.
std::string_view unpadded(std::string_view title) {
    size_t first = title.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

}  // namespace

void Application::run_reader() {
    // Opening a passage.
    con.close_file(data_file);
    con.service_events();
    page_number = 1;
    con.open_for_reading(data_file_for(selection_number), data_file);
    con.service_events();
    positioned = false;
    con.set_colors(1, 1, 1);
    con.clear_screen();
    console::WindowParams window;
    window.left = 2;
    window.top = 4;
    window.right = 79;
    window.bottom = 24;
    window.title = window_title;
    window.frame_style = 4;
    window.explode_flags = 1;
    window.foreground = 14;
    window.background = 10;
    window.video_page = 0;
    con.draw_framed_window(window);

    for (;;) {
        // Each page.
        con.screen_shown(std::string(unpadded(window_title)) + ", page " + std::to_string(page_number));
        con.disarm_trap(console::timer_trap);
        con.set_colors(15, 1, 1);
        con.move_cursor(1, 32);
        con.write_text("TOLVANES OF JESUS", true);
        draw_clock_header();
        con.set_colors(11, 10, 1);
        for (int row = 4; row <= 24; ++row) {
            con.move_cursor(row, 3);
            con.write_text(console::blanks(76), false);
        }
        con.service_events();
        if (!positioned) {
            con.move_cursor(5, 30, 0);
            con.set_colors(20);
            con.write_text(" *** SEARCHING *** ", true);
        }
        con.service_events();
        text_row = first_text_row;
        con.service_events();
        if (!positioned) reader_search();
        con.service_events();
        positioned = true;

        do {
            current_line = con.read_file_line(data_file);
            con.service_events();
            if (starts_with(current_line, "Matthew")) text_colour = 11;
            con.service_events();
            if (starts_with(current_line, "Mark")) text_colour = 0;
            con.service_events();
            if (starts_with(current_line, "Luke")) text_colour = 1;
            con.set_colors(text_colour);
            con.service_events();
            if (current_line != "END") {
                con.move_cursor(text_row, 4);
                con.write_text(current_line, true);
                con.service_events();
                ++text_row;
            }
            con.service_events();
        } while (text_row != full_page_row && current_line != "END");

        con.arm_trap(1);
        con.service_events();
        if (current_line == "END" && text_row == first_text_row) {
            con.set_colors(0);
            con.move_cursor(12, 25, 0);
            con.write_text("END OF ", false);
            con.set_colors(16);
            con.write_text("[", false);
            con.write_text(window_title, false);
            con.write_text("]", true);
        }
        con.service_events();
        if (text_row == full_page_row) {
            ++page_number;
            con.set_colors(31, 10, 1);
            con.move_cursor(24, 30, 0);
            con.write_text("Press F1 for MENU or ENTER for Page", false);
            con.write_integer(page_number);
            con.write_text("...", false);
            con.pause_seconds(2);
            con.set_colors(15, 10, 1);
            con.move_cursor(24, 30, 0);
            con.write_text("Press F1 for MENU or ENTER for Page", false);
            con.write_integer(page_number);
            con.write_text("...", false);
        }
        con.service_events();
        if (current_line == "END") {
            static constexpr std::string_view end_prompt = "                        Press ENTER to continue...";
            con.set_colors(31, 10, 1);
            con.move_cursor(24, 30, 0);
            con.write_text(end_prompt, false);
            con.pause_seconds(2);
            con.disarm_trap(1);
            con.set_colors(15, 10, 1);
            con.move_cursor(24, 30, 0);
            con.write_text(end_prompt, false);
        }
        con.set_colors(std::nullopt, 1);
        con.arm_trap(console::timer_trap);
        wait_for_enter();
        con.service_events();
        if (current_line == "END") {
            con.close_file(data_file);
            continue_at(menu_page_for(selection_number));
        }
    }
}

// Reads up to the entry's key line, compared whole and byte for byte; the key line is not shown.
void Application::reader_search() {
    do {
        current_line = con.read_file_line(data_file);
        con.service_events();
    } while (current_line != search_key);
}

}  // namespace app
