/*
 * Draws the help, exit and error screens directly on the console, from tables of placed text and
 * framed windows. They differ in how they end: help waits for Enter and returns, error waits for
 * an answer line and returns, and exit throws ProgramExit. Callers choose what is shown next, so
 * nothing here restores the screen that was covered.
 */
#include "app/fixed_screens.h"

#include "app/author.h"
#include "app/clock_header.h"
#include "app/colours.h"
#include "app/data_files.h"
#include "app/framed_window.h"
#include "app/handlers.h"
#include "app/prompts.h"
#include "app/step.h"
#include "console/error.h"

namespace app {

namespace {

// Holds a view, not a copy, so the text must outlive the drawing; literals and the author
// constants do.
struct PlacedLine {
    int row;
    int col;
    std::string_view text;
};

constexpr WindowBox help_box{6, 4, 75, 24};
constexpr PlacedLine kHelpText[] = {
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
// Prefixes for the author's name, street and town, in that order. The help screen joins them by
// index, so this table and its local address array must keep the same length.
constexpr PlacedLine kHelpAddress[] = {
    {20, 8, "Send to:    "},
    {21, 17, "   "},
    {22, 17, "   "},
};
constexpr Prompt help_prompt{24, 45, std::nullopt, blinking_on_green, steady_on_green};

constexpr WindowBox exit_box{20, 4, 60, 12};
constexpr int exit_cursor_row = 14;

constexpr int error_row = 12;
constexpr int error_col = 15;

void write_lines(console::Console& con, std::span<const PlacedLine> lines) {
    for (const PlacedLine& line : lines) {
        con.move_cursor(line.row, line.col);
        con.write_text(line.text, true);
    }
}

}  // namespace

void show_help_screen(console::Console& con) {
    con.screen_shown("Help");
    con.clear_screen();
    con.arm_trap(clock_trap);
    draw_clock_header(con);
    con.draw_framed_window(framed_window(help_box, " TOLVANES HELP SCREEN ", pc::yellow, pc::light_green));
    con.set_colors(pc::black, pc::light_green);
    write_lines(con, kHelpText);
    const std::string_view address[] = {author.name, author.street, author.town};
    for (size_t i = 0; i < std::size(kHelpAddress); ++i) {
        con.move_cursor(kHelpAddress[i].row, kHelpAddress[i].col);
        con.write_text(std::string(kHelpAddress[i].text) + std::string(address[i]), true);
    }
    // The text is written by a callback, leaving blink_then_steady to decide when it is drawn and
    // in which colours.
    blink_then_steady(con, help_prompt, [&] { con.write_text("Press ENTER to continue...", false); });
    con.set_colors(pc::light_green, pc::blue, pc::blue);
    wait_for_enter(con);
}

void show_exit_screen(console::Console& con) {
    con.screen_shown("Exit");
    con.set_colors(pc::grey, pc::black, pc::black);
    con.clear_screen();
    draw_clock_header(con);
    con.draw_framed_window(framed_window(exit_box, "", pc::white, pc::red));
    con.set_colors(pc::white, pc::red);
    // Built here rather than beside the help tables because it mixes fixed text with the author
    // lines.
    const PlacedLine lines[] = {
        {4, 22, "I hope you have found TOLVANES useful."},
        {5, 22, "Send Comments and Suggestions to:"},
        {7, 32, author.name},
        {8, 32, author.street},
        {9, 32, author.town},
        {11, 22, "<< RETURNING to DOS >>"},
    };
    write_lines(con, lines);
    // Closes the number a reading opens its data file as, before the exception abandons the
    // screen.
    con.close_file(passage_file);
    con.set_colors(pc::grey, pc::black, pc::black);
    // Leaves the cursor at the left edge below the last text line, row 11, once the colours are
    // back to grey on black.
    con.move_cursor(exit_cursor_row, 1);
    step(con);
    // The throw is what keeps the [[noreturn]] promise. The screen loop handles ContinueAt and
    // ConsoleError, so this passes through it and ends the run.
    throw console::ProgramExit{0};
}

// Runs while the flow is already handling an error. A ConsoleError thrown from here is therefore
// not trapped again: error_trap catches it and goes to fatal_ending.
void show_error_screen(console::Console& con) {
    con.screen_shown("Error");
    con.clear_screen();
    con.set_colors(pc::blinking(pc::white));
    con.move_cursor(error_row, error_col, hidden_cursor);
    // The answer is not used: any line, even an empty one, returns to the menu.
    con.enter_line("An ERROR has OCCURRED --- Press ENTER for MENU...");
}

}  // namespace app
