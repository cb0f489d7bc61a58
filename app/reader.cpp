#include "app/reader.h"

#include <string>

#include "app/catalogue.h"
#include "app/clock_header.h"
#include "app/colours.h"
#include "app/data_files.h"
#include "app/framed_window.h"
#include "app/handlers.h"
#include "app/passage.h"
#include "app/prompts.h"
#include "app/step.h"

namespace app {

namespace {

constexpr WindowBox window_box{2, 4, 79, 24};
constexpr int heading_row = 1, heading_col = 32;
// Columns 3 to 78 of rows 4 to 24 are blanked at the top of each page.
constexpr int blank_first_row = 4, blank_last_row = 24, blank_col = 3, blank_width = 76;
constexpr int text_col = 4;
constexpr int first_text_row = 5;
constexpr int full_page_row = 23;  // rows 5 to 22 hold 18 lines
constexpr int notice_row = 5, notice_col = 30;
constexpr int end_notice_row = 12, end_notice_col = 25;
constexpr int prompt_row = 24, prompt_col = 30;
constexpr Prompt page_prompt{prompt_row, prompt_col, hidden_cursor, blinking_on_green, steady_on_green};

// A section header line switches the text colour by its leading bytes alone.
struct SectionColour {
    std::string_view gospel;
    int16_t colour;
};
constexpr SectionColour kSectionColours[] = {
    {gospel_names[0], pc::light_cyan},
    {gospel_names[1], pc::black},
    {gospel_names[2], pc::blue},
};

bool starts_with(const std::string& line, std::string_view prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

// The window title without the blanks that pad it inside the frame.
std::string_view unpadded(std::string_view title) {
    size_t first = title.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

}  // namespace

ScreenId Reader::run() {
    open_passage();
    for (;;) {
        page_top();
        search();
        lines();
        notices_and_prompts();
        wait_for_enter(con_);
        step(con_);
        if (current_line_ == passage_end) {
            con_.close_file(passage_file);
            return menu_page_for(run_.selection_number);
        }
    }
}

void Reader::open_passage() {
    con_.close_file(passage_file);
    step(con_);
    page_number_ = 1;
    con_.open_for_reading(catalogue_entry(run_.selection_number).data_file, passage_file);
    step(con_);
    positioned_ = false;
    con_.set_colors(pc::blue, pc::blue, pc::blue);
    con_.clear_screen();
    con_.draw_framed_window(framed_window(window_box, std::string(run_.window_title), pc::yellow, pc::light_green));
}

// The heading and clock, the window's inside blanked, and on the first page the searching notice.
void Reader::page_top() {
    con_.screen_shown(std::string(unpadded(run_.window_title)) + ", page " + std::to_string(page_number_));
    con_.disarm_trap(clock_trap);
    con_.set_colors(pc::white, pc::blue, pc::blue);
    con_.move_cursor(heading_row, heading_col);
    con_.write_text("TOLVANES OF JESUS", true);
    draw_clock_header(con_);
    con_.set_colors(pc::light_cyan, pc::light_green, pc::blue);
    for (int row = blank_first_row; row <= blank_last_row; ++row) {
        con_.move_cursor(row, blank_col);
        con_.write_text(console::blanks(blank_width), false);
    }
    step(con_);
    if (!positioned_) {
        con_.move_cursor(notice_row, notice_col, hidden_cursor);
        con_.set_colors(pc::blinking(pc::red));
        con_.write_text(" *** SEARCHING *** ", true);
        // Once the page waits, what the passage left of the notice is no news.
        con_.leave_unspoken(notice_row, notice_col, " *** SEARCHING *** ");
    }
    step(con_);
    text_row_ = first_text_row;
    step(con_);
}

// On the first page: the file is read up to the entry's key line.
void Reader::search() {
    if (!positioned_) {
        skip_to_key_line(run_.search_key, [this](std::string_view key) {
            const bool found = con_.skip_past_line(passage_file, key);
            step(con_);
            return found;
        });
        current_line_ = run_.search_key;
    }
    step(con_);
    positioned_ = true;
}

// Up to 18 lines, each in the text colour its section header set; END is not shown.
void Reader::lines() {
    do {
        current_line_ = con_.read_file_line(passage_file);
        for (const SectionColour& s : kSectionColours) {
            step(con_);
            if (starts_with(current_line_, s.gospel)) run_.text_colour = s.colour;
        }
        con_.set_colors(run_.text_colour);
        step(con_);
        if (current_line_ != passage_end) {
            con_.move_cursor(text_row_, text_col);
            con_.write_text(current_line_, true);
            step(con_);
            ++text_row_;
        }
        step(con_);
    } while (text_row_ != full_page_row && current_line_ != passage_end);
}

// F1 is armed from here on. An empty page says the passage has ended; a full page offers
// the next one; the end offers the menu, and F1 is off once that prompt stands steady.
void Reader::notices_and_prompts() {
    con_.arm_trap(f1_trap);
    step(con_);
    if (current_line_ == passage_end && text_row_ == first_text_row) {
        con_.set_colors(pc::black);
        con_.move_cursor(end_notice_row, end_notice_col, hidden_cursor);
        con_.write_text("END OF ", false);
        con_.set_colors(pc::blinking(pc::black));
        con_.write_text("[", false);
        con_.write_text(run_.window_title, false);
        con_.write_text("]", true);
    }
    step(con_);
    if (text_row_ == full_page_row) {
        ++page_number_;
        blink_then_steady(con_, page_prompt, [this] {
            con_.write_text("Press F1 for MENU or ENTER for Page", false);
            con_.write_integer(page_number_);
            con_.write_text("...", false);
        });
    }
    step(con_);
    if (current_line_ == passage_end) {
        blink_then_steady(
            con_, page_prompt, [this] { con_.write_text("                        Press ENTER to continue...", false); },
            [this] { con_.disarm_trap(f1_trap); });
    }
    con_.set_colors(std::nullopt, pc::blue);
    con_.arm_trap(clock_trap);
}

}  // namespace app
