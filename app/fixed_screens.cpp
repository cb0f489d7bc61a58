// The title, help, exit and error screens.
#include "app/application.h"
#include "app/text.h"
#include "app/title_banner.h"
#include "console/error.h"

namespace app {

namespace {

struct HelpLine {
    int row;
    int col;
    std::string_view text;
};

constexpr HelpLine kHelpText[] = {
    {5, 8, "  For TOLVANES.EXE to work properly you MUST have it and the"},
    {6, 8, "DATA files on the same diskette or in the same sub-directory."},
    {9, 8, "  The DATA files are:"},
    {10, 8, "      ZU1.DAT       ZU11.DAT       ZU20.DAT       ZU31.DAT"},
    {13, 8, "  To read verses on each TOLVANE simply enter the number and the"},
    {14, 8, "verses will appear. If more than one screen of verses, you will be"},
    {15, 8, "given a choice of either pressing ENTER for next page of verses"},
    {16, 8, "or F1 to return to the Menu."},
    {17, 8, "  This program was written using ZELTRANOVA 4.0 and KERVIX library."},
    {18, 8, "Any comments or suggestions will be appreciated."},
};

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The town line padded with blanks on both sides to the width of the name line.
std::string centred(std::string_view text, size_t width) {
    if (text.size() >= width) return std::string(text);
    size_t left = (width - text.size()) / 2;
    return std::string(left, ' ') + std::string(text) + std::string(width - text.size() - left, ' ');
}

console::WindowParams window(int16_t left, int16_t top, int16_t right, int16_t bottom, std::string title,
                             int16_t fg, int16_t bg) {
    console::WindowParams w;
    w.left = left;
    w.top = top;
    w.right = right;
    w.bottom = bottom;
    w.title = std::move(title);
    w.frame_style = 4;
    w.explode_flags = 1;
    w.foreground = fg;
    w.background = bg;
    w.video_page = 0;
    return w;
}

}  // namespace

void Application::draw_title_screen() {
    con.set_colors(4, 7, 1);
    con.clear_screen();
    TITLE1();
    con.set_colors(1, 7, 1);
    TITLE2();
    con.set_colors(7, 4);
    con.move_cursor(3, 32);
    con.write_text("``TOLVANES OF JESUS''", true);
    con.set_colors(15, 7);
    std::string name_line = "Written by " + std::string(author.name);
    con.move_cursor(14, 33);
    con.write_text(name_line, true);
    con.move_cursor(15, 33);
    con.write_text(centred(author.town, name_line.size()), true);
}

// A double frame over the whole screen, one 80-character text a row.
void Application::TITLE1() {
    static const std::string rows[] = {
        cp437("╔" + repeat("═", 78) + "╗"),
        cp437("║╔" + repeat("═", 76) + "╗║"),
        cp437("║║" + std::string(76, ' ') + "║║"),
        cp437("║╚" + repeat("═", 76) + "╝║"),
        cp437("╚" + repeat("═", 78) + "╝"),
    };
    for (int row = 1; row <= 25; ++row) {
        const std::string& text = row == 1 ? rows[0] : row == 2 ? rows[1] : row <= 23 ? rows[2] : row == 24 ? rows[3] : rows[4];
        con.move_cursor(row, 1);
        con.write_text(text, false);
    }
}

void Application::TITLE2() {
    for (const PlacedText& t : title_banner()) {
        con.move_cursor(t.row, t.col);
        con.write_text(cp437(t.text), false);
    }
}

void Application::write_title_key_hints() {
    con.set_colors(16);
    con.move_cursor(21, 56, 0);
    con.write_text("Press F10 for HELP...", true);
    con.move_cursor(22, 56, 0);
    con.write_text("Press F2 to QUIT...", true);
    con.move_cursor(23, 56, 0);
    con.write_text("Press ENTER to BEGIN...", false);
}

void Application::show_help_screen() {
    con.screen_shown("Help");
    con.clear_screen();
    con.arm_trap(console::timer_trap);
    draw_clock_header();
    con.draw_framed_window(window(6, 4, 75, 24, " TOLVANES HELP SCREEN ", 14, 10));
    con.set_colors(0, 10);
    for (const HelpLine& line : kHelpText) {
        con.move_cursor(line.row, line.col);
        con.write_text(line.text, true);
    }
    con.move_cursor(20, 8);
    con.write_text("Send to:    " + std::string(author.name), true);
    con.move_cursor(21, 17);
    con.write_text("   " + std::string(author.street), true);
    con.move_cursor(22, 17);
    con.write_text("   " + std::string(author.town), true);
    con.set_colors(31, 10, 1);
    con.move_cursor(24, 45);
    con.write_text("Press ENTER to continue...", false);
    con.pause_seconds(2);
    con.set_colors(15, 10, 1);
    con.move_cursor(24, 45);
    con.write_text("Press ENTER to continue...", false);
    con.set_colors(10, 1, 1);
    wait_for_enter();
}

void Application::show_exit_screen() {
    con.screen_shown("Exit");
    con.set_colors(7, 0, 0);
    con.clear_screen();
    draw_clock_header();
    con.draw_framed_window(window(20, 4, 60, 12, "", 15, 4));
    con.set_colors(15, 4);
    const HelpLine lines[] = {
        {4, 22, "I hope you have found TOLVANES useful."},
        {5, 22, "Send Comments and Suggestions to:"},
        {7, 32, author.name},
        {8, 32, author.street},
        {9, 32, author.town},
        {11, 22, "<< RETURNING to DOS >>"},
    };
    for (const HelpLine& line : lines) {
        con.move_cursor(line.row, line.col);
        con.write_text(line.text, true);
    }
    con.close_file(1);
    con.set_colors(7, 0, 0);
    con.move_cursor(14, 1);
    con.service_events();
    throw console::ProgramExit{0};
}

void Application::show_error_screen() {
    con.screen_shown("Error");
    con.clear_screen();
    con.set_colors(31);
    con.move_cursor(12, 15, 0);
    error_answer = con.enter_line("An ERROR has OCCURRED --- Press ENTER for MENU...");
}

}  // namespace app
