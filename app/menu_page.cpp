// The three menu pages: heading, clock, the catalogue table and the answer line.
#include "app/application.h"
#include "app/catalogue.h"
#include "app/menu_tables.h"
#include "app/text.h"

namespace app {

namespace {

struct Prompts {
    std::string_view blinking;
    std::string_view steady;
};

constexpr Prompts kPrompts[] = {
    {"Choose number to READ or Press ENTER for Page 2 ...   ", "Choose number to READ or Press ENTER for Page 2 ... "},
    {"Choose number to READ or Press ENTER for Page 3 ...   ", "Choose number to READ or Press ENTER for Page 3 ... "},
    {"Choose number to READ or Press ENTER for TITLE PAGE... ",
     "Choose number to READ or Press ENTER for TITLE PAGE... "},
};

// The number of a row that starts an entry ("║ 12) ..."), or 0.
int entry_number_of_row(std::string_view text) {
    size_t i = text.find_first_not_of(' ', std::string_view("║").size());
    int n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) n = n * 10 + (text[i] - '0');
    return i < text.size() && text[i] == ')' ? n : 0;
}

}  // namespace

void Application::show_menu_page(int page) {
    con.screen_shown("Menu page " + std::to_string(page));
    const Prompts& prompt = kPrompts[page - 1];
    if (page == 1) {
        con.disarm_trap(2);
        con.disarm_trap(10);
    }
    con.disarm_trap(console::timer_trap);
    con.set_colors(15, 1, 1);
    con.clear_screen();
    con.set_colors(11);
    con.move_cursor(1, 31);
    con.write_text("Halvorine", true);
    con.service_events();
    selection_number = 0;
    draw_clock_header();
    con.set_colors(14, 5);
    if (page == 1) TOLVANE1();
    if (page == 2) TOLVANE2();
    if (page == 3) TOLVANE3();
    con.set_colors(27, 1);
    con.move_cursor(25, 15, 0);
    con.write_text(prompt.blinking, false);
    con.pause_seconds(2);
    con.set_colors(11);
    con.move_cursor(25, 15, 0);
    menu_answer = con.enter_line(prompt.steady);
}

void Application::TOLVANE1() { write_table_rows(1); }
void Application::TOLVANE2() { write_table_rows(2); }
void Application::TOLVANE3() { write_table_rows(3); }

// The page's rows from row 3 down, one 80-character text a row, without line ends.
// A row of an entry (its "N)" row and those below it) chooses the entry when clicked.
void Application::write_table_rows(int page) {
    int row = 3;
    int entry = 0;
    for (std::string_view text : menu_table_rows(page)) {
        if (!text.starts_with("║")) entry = 0;
        else if (int n = entry_number_of_row(text)) entry = n;
        if (entry) con.offer_choice(row, std::to_string(entry) + "\r");
        con.move_cursor(row++, 1);
        con.write_text(cp437(text), false);
    }
}

void Application::select_entry() {
    con.service_events();
    const CatalogueEntry& entry = catalogue_entry(selection_number);
    search_key = entry.search_key;
    window_title = entry.window_title;
}

}  // namespace app
