/*
 * Draws the title screen in layers, then holds it until Enter. The frame goes down first over
 * every row, the banner and author lines are written over it, and after a one-second pause the
 * function keys are armed and the key hints appear. Colours set on the console hold for the writes
 * that follow, so they are changed just before each layer that needs others.
 */
#include "app/title_screen.h"

#include <string>

#include "app/author.h"
#include "app/colours.h"
#include "app/handlers.h"
#include "app/prompts.h"
#include "app/text.h"
#include "app/title_banner.h"

namespace app {

namespace {

constexpr int heading_row = 3, heading_col = 32;
constexpr int name_row = 14, town_row = 15, author_col = 33;

constexpr PlacedText kKeyHints[] = {
    {21, 56, "Press F10 for HELP..."},
    {22, 56, "Press F2 to QUIT..."},
    {23, 56, "Press ENTER to BEGIN..."},
};

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The town line padded with blanks on both sides to the width of the name line.
std::string centred(std::string_view text, size_t width) {
    if (text.size() >= width) return std::string(text);
    // An odd blank goes to the right: 10 characters in a width of 21 get 5 before and 6 after.
    size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + std::string(text) + std::string(width - text.size() - left, ' ');
}

// A double frame within a double frame over the whole screen, one 80-character text a row.
void write_frame(console::Console& con) {
    // Built once, on the first call. Every row comes to 80 bytes after conversion, 1 + 78 + 1 or 2
    // + 76 + 2, though each box character takes three bytes in UTF-8.
    static const std::string top = cp437("╔" + repeat("═", 78) + "╗"), inner_top = cp437("║╔" + repeat("═", 76) + "╗║"),
                             side = cp437("║║" + std::string(76, ' ') + "║║"),
                             inner_bottom = cp437("║╚" + repeat("═", 76) + "╝║"),
                             bottom = cp437("╚" + repeat("═", 78) + "╝");
    for (int row = 1; row <= console::Screen::rows; ++row) {
        const std::string& text = row == 1 ? top : row == 2 ? inner_top : row <= 23 ? side : row == 24 ? inner_bottom : bottom;
        con.move_cursor(row, 1);
        con.write_text(text, false);
    }
}

void write_banner(console::Console& con) {
    for (const PlacedText& t : title_banner()) {
        con.move_cursor(t.row, t.col);
        con.write_text(cp437(t.text), false);
    }
    for (const PlacedText& t : title_banner_pictures()) con.leave_unspoken(t.row, t.col, cp437(t.text));
}

void draw(console::Console& con) {
    con.set_colors(pc::red, pc::grey, pc::blue);
    con.clear_screen();
    // The frame's rows carry their inner blanks, so drawing it later would wipe the texts.
    write_frame(con);
    con.set_colors(pc::blue, pc::grey, pc::blue);
    write_banner(con);
    con.set_colors(pc::grey, pc::red);
    con.move_cursor(heading_row, heading_col);
    con.write_text("``TOLVANES OF JESUS''", true);
    con.set_colors(pc::white, pc::grey);
    std::string name_line = "Written by " + std::string(author.name);
    con.move_cursor(name_row, author_col);
    con.write_text(name_line, true);
    con.move_cursor(town_row, author_col);
    con.write_text(centred(author.town, name_line.size()), true);
}

// The last hint keeps the cursor at its end, without a line end.
void write_key_hints(console::Console& con) {
    con.set_colors(pc::blinking(pc::black));
    for (const PlacedText& hint : kKeyHints) {
        con.move_cursor(hint.row, hint.col, hidden_cursor);
        // The loop variable is a reference, so its address can match the array's last element; a
        // copy's never would.
        con.write_text(hint.text, &hint != &std::end(kKeyHints)[-1]);
    }
}

}  // namespace

ScreenId title_screen(console::Console& con) {
    con.screen_shown("Title");
    draw(con);
    con.expect_keys(console::KeyUse::enter);  // an Enter typed during the pause begins
    con.pause_seconds(1);
    // Armed before the hints are drawn, so both keys already act when the screen names them.
    con.arm_trap(f10_trap);
    con.arm_trap(f2_trap);
    write_key_hints(con);
    wait_for_enter(con);
    return ScreenId::menu_page_1;
}

}  // namespace app
