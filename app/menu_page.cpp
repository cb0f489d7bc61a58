/*
 * Shows one menu page and turns the answer typed there into the screen that follows. run() draws
 * first, because draw() is what fills answer_, and then takes an empty answer to the next page, a
 * number in the page's range to the reader and other numbers back to this page. The selection
 * lives in the shared RunState, where the F1 and F10 handlers read it too, so the moment it is
 * cleared or set matters at the step boundaries.
 */
#include "app/menu_page.h"

#include <string>

#include "app/catalogue.h"
#include "app/clock_header.h"
#include "app/colours.h"
#include "app/handlers.h"
#include "app/menu_rows.h"
#include "app/prompts.h"
#include "app/step.h"
#include "console/numbers.h"

namespace app {

namespace {

constexpr int heading_row = 1, heading_col = 31;
constexpr int table_row = 3;

struct PromptTexts {
    std::string_view blinking;
    std::string_view steady;  // the answer line's own prompt, two characters shorter on pages 1 and 2
};

constexpr PromptTexts kPrompts[] = {
    {"Choose number to READ or Press ENTER for Page 2 ...   ", "Choose number to READ or Press ENTER for Page 2 ... "},
    {"Choose number to READ or Press ENTER for Page 3 ...   ", "Choose number to READ or Press ENTER for Page 3 ... "},
    {"Choose number to READ or Press ENTER for TITLE PAGE... ",
     "Choose number to READ or Press ENTER for TITLE PAGE... "},
};

constexpr Prompt answer_prompt{25, 15, hidden_cursor, {pc::blinking(pc::light_cyan), pc::blue, {}}, {pc::light_cyan, {}, {}}};

// The page after each page: 2, 3, then the title.
constexpr ScreenId kNext[] = {ScreenId::menu_page_2, ScreenId::menu_page_3, ScreenId::title};

}  // namespace

ScreenId MenuPage::run() {
    // page_ must be 1, 2 or 3: page_ - 1 is used unchecked as the index here, in kPrompts and in
    // kNext.
    const MenuPageRange& range = menu_pages()[static_cast<size_t>(page_ - 1)];
    draw();
    step(con_);
    if (answer_.empty()) return kNext[page_ - 1];
    step(con_);
    run_.selection_number = console::nearest_integer(console::text_to_number(answer_));
    step(con_);
    // The number is already in the shared state when it is tested, and both ends of the range
    // count: with 16 to 30, 30 passes and 31 does not. A refused number stays there until draw()
    // clears it.
    if (run_.selection_number < range.first || run_.selection_number > range.last) return menu_page_screen(page_);
    select_entry();
    return ScreenId::reader;
}

void MenuPage::draw() {
    con_.screen_shown("Menu page " + std::to_string(page_));
    if (page_ == 1) {
        con_.disarm_trap(f2_trap);
        con_.disarm_trap(f10_trap);
    }
    con_.disarm_trap(clock_trap);
    con_.set_colors(pc::white, pc::blue, pc::blue);
    con_.clear_screen();
    con_.set_colors(pc::light_cyan);
    con_.move_cursor(heading_row, heading_col);
    con_.write_text("Halvorine", true);
    step(con_);
    // Cleared only after the step above, so a handler run at that step still finds the previous
    // selection.
    run_.selection_number = 0;
    draw_clock_header(con_);
    con_.set_colors(pc::yellow, pc::magenta);
    write_table_rows();
    const PromptTexts& prompt = kPrompts[page_ - 1];
    answer_ = blink_then_answer(con_, answer_prompt, prompt.blinking, prompt.steady);
}

// The page's rows from row 3 down, one 80-character text a row, without line ends.
// A row of an entry chooses it when clicked, as typing its number and Enter would.
void MenuPage::write_table_rows() {
    const MenuTable table = menu_table(page_);
    for (size_t i = 0; i < table.rows.size(); ++i) {
        const int row = table_row + static_cast<int>(i);
        // Entry 0 marks the frame and heading, which offer nothing. An entry on two rows offers
        // the same choice on both, such as "12\r" for entry 12.
        if (int entry = table.entry_of_row[i]) con_.offer_choice(row, std::to_string(entry) + "\r");
        con_.move_cursor(row, 1);
        con_.write_text(table.rows[i], false);
    }
}

void MenuPage::select_entry() {
    step(con_);
    const CatalogueEntry& entry = catalogue_entry(run_.selection_number);
    // RunState keeps views, not copies, so the catalogue's text has to outlive the reader's use of
    // it.
    run_.search_key = entry.key_line;
    run_.window_title = entry.window_title;
}

}  // namespace app
