// The bytes of the terminal's control sequences (cursor moves, colours, erases, scrolling,
// repeats) and what each costs, so that the renderer can choose among them. Nothing here
// knows what the terminal shows.
#pragma once

#include <cstdint>
#include <string>

namespace console::seq {

int digits(int n);
void number(std::string& out, int n);

// Cursor moves, 1-based.
void cup(std::string& out, int row, int col);  // CUP
int cup_cost(int row, int col);
// Up or down (n rows, down when positive: CUD, CUU), right or left (CUF, CUB).
void vertical(std::string& out, int n);
void horizontal(std::string& out, int n);
int relative_cost(int n);
void cha(std::string& out, int col);  // CHA
int cha_cost(int col);

// SGR for a PC attribute byte (blink bit, background, foreground); from is the one in
// force, or -1 when unknown: only what differs is sent when that is shorter.
void sgr(std::string& out, int from, uint8_t attr, bool truecolor);

void erase_chars(std::string& out, int n);  // ECH
int erase_chars_cost(int n);
void erase_to_line_end(std::string& out);   // EL
constexpr int erase_to_line_end_cost = 3;
// The whole screen from its home (CUP, ED 0), the cursor left there. ED 2 would do it in
// place, but GNOME Terminal, konsole and mlterm keep what it erases in their scroll-back.
void erase_screen(std::string& out);
void insert_chars(std::string& out, int n); // ICH
void delete_chars(std::string& out, int n); // DCH
// The scrolling region (DECSTBM), rows top..bottom (1-based); it homes the cursor, and so
// does resetting it ("CSI r").
void region(std::string& out, int top, int bottom);
void end_region(std::string& out);
// Whole columns of the scrolling region from the cursor's: blank ones inserted (DECIC),
// pushing the rest right, or deleted (DECDC), pulling the rest left.
void insert_columns(std::string& out, int n);
void delete_columns(std::string& out, int n);
// Scrolls rows top..bottom (1-based) by n: up (DL at the top) when positive, down (IL or
// RI at the top) when negative; the cursor ends at the home position.
void scroll_rows(std::string& out, int top, int bottom, int n);
// The preceding glyph n more times (REP).
void repeat(std::string& out, int n);
int repeat_cost(int n);

}  // namespace console::seq
