/*
 * Appends escape sequences to a string and works out their length in bytes without building them.
 * Relative moves, inserts, deletes and repeats go through counted, which leaves out a count of 1.
 * The cost functions repeat such omissions by hand, so a change to how a sequence is written needs
 * the same change in its cost. sgr builds two parameter lists in fixed buffers and sends the
 * shorter.
 */
#include "console/sequences.h"

#include <cstring>
#include <string_view>

#include "console/vga_palette.h"

namespace console::seq {

namespace {

// PC colour order (blue first) against ANSI order (red first).
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The decimal digits of n (not negative) written to the end of buf[0..cap); where they start.
template <size_t cap>
size_t digits_into(char (&buf)[cap], int n) {
    // Filled from the end because digits come out lowest first; the do loop gives 0 its one digit.
    size_t i = cap;
    do {
        buf[--i] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    return i;
}

// SGR parameters, built without allocating.
struct Params {
    // The longest list, 24-bit colours with blink and three-digit components, takes 37 characters.
    char buf[64];
    size_t len = 0;

    void sep() {
        if (len > 0) buf[len++] = ';';
    }
    void num(int n) {
        char tmp[4];
        const size_t at = digits_into(tmp, n);
        std::memcpy(buf + len, tmp + at, sizeof tmp - at);
        len += sizeof tmp - at;
    }
    void rgb(int kind, Rgb c) {
        sep();
        num(kind);
        buf[len++] = ';';
        num(2);
        for (int v : {c.r, c.g, c.b}) {
            buf[len++] = ';';
            num(v);
        }
    }
};

void add_fg(Params& p, int fg, bool truecolor) {
    if (truecolor) return p.rgb(38, vga_palette[fg]);
    p.sep();
    // Colours 8 to 15 use the bright codes: 12 gives 90 + ansi_of_pc[4] = 91.
    p.num((fg >= 8 ? 90 : 30) + ansi_of_pc[fg & 7]);
}

void add_bg(Params& p, int bg, bool truecolor) {
    if (truecolor) return p.rgb(48, vga_palette[bg]);
    p.sep();
    // bg indexes the table unmasked, so it must be 0 to 7, as bg_of returns.
    p.num(40 + ansi_of_pc[bg]);
}

int fg_of(int attr) { return attr & 15; }
int bg_of(int attr) { return (attr >> 4) & 7; }
bool blink_of(int attr) { return (attr & 128) != 0; }

// CSI, an optional count (left out when it is 1), and the final bytes.
void counted(std::string& out, int n, std::string_view final_bytes) {
    out.append("\x1b[");
    if (n != 1) number(out, n);
    out.append(final_bytes);
}

void counted(std::string& out, int n, char final_byte) { counted(out, n, std::string_view(&final_byte, 1)); }

}  // namespace

int digits(int n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        ++d;
    }
    return d;
}

void number(std::string& out, int n) {
    char buf[12];
    const size_t at = digits_into(buf, n);
    out.append(buf + at, sizeof buf - at);
}

void cup(std::string& out, int row, int col) {
    out.append("\x1b[");
    // A column of 1 is left out, but a row of 1 only along with it: row 5, column 1 is CSI 5 H,
    // while row 1, column 5 is CSI 1 ; 5 H, six bytes in cup_cost too.
    if (row != 1 || col != 1) {
        number(out, row);
        if (col != 1) {
            out += ';';
            number(out, col);
        }
    }
    out += 'H';
}

int cup_cost(int row, int col) {
    return row == 1 && col == 1 ? 3 : 3 + digits(row) + (col == 1 ? 0 : 1 + digits(col));
}

void vertical(std::string& out, int n) {
    // A move of 0 writes nothing, since terminals take a count of 0 as 1.
    if (n != 0) counted(out, n < 0 ? -n : n, n > 0 ? 'B' : 'A');
}

void horizontal(std::string& out, int n) {
    if (n != 0) counted(out, n < 0 ? -n : n, n > 0 ? 'C' : 'D');
}

int relative_cost(int n) { return n == 0 ? 0 : n == 1 || n == -1 ? 3 : 3 + digits(n < 0 ? -n : n); }

void cha(std::string& out, int col) { counted(out, col, 'G'); }

int cha_cost(int col) { return col == 1 ? 3 : 3 + digits(col); }

void sgr(std::string& out, int from, uint8_t attr, bool truecolor) {
    Params full;
    // The leading 0 resets everything, so this list holds whatever attribute is in force.
    full.num(0);
    add_fg(full, fg_of(attr), truecolor);
    add_bg(full, bg_of(attr), truecolor);
    if (blink_of(attr)) {
        full.sep();
        full.num(5);
    }
    const Params* chosen = &full;
    Params diff;
    if (from >= 0) {
        if (fg_of(attr) != fg_of(from)) add_fg(diff, fg_of(attr), truecolor);
        if (bg_of(attr) != bg_of(from)) add_bg(diff, bg_of(attr), truecolor);
        if (blink_of(attr) != blink_of(from)) {
            diff.sep();
            diff.num(blink_of(attr) ? 5 : 25);
        }
        // The difference can be the longer list: without truecolor, from 148 to 7 it is 37;40;25,
        // eight characters, against 0;37;40, seven.
        if (diff.len < full.len) chosen = &diff;
    }
    out.append("\x1b[");
    out.append(chosen->buf, chosen->len);
    out += 'm';
}

void erase_chars(std::string& out, int n) {
    out.append("\x1b[");
    number(out, n);
    out += 'X';
}

// ECH is written with its count even for 1, which therefore costs 4 bytes.
int erase_chars_cost(int n) { return 3 + digits(n); }

void erase_to_line_end(std::string& out) { out.append("\x1b[K"); }

void erase_screen(std::string& out) { out.append("\x1b[H\x1b[J"); }

void insert_chars(std::string& out, int n) { counted(out, n, '@'); }

void delete_chars(std::string& out, int n) { counted(out, n, 'P'); }

void region(std::string& out, int top, int bottom) {
    out.append("\x1b[");
    number(out, top);
    out += ';';
    number(out, bottom);
    out += 'r';
}

void end_region(std::string& out) { out.append("\x1b[r"); }

void insert_columns(std::string& out, int n) { counted(out, n, "'}"); }

void delete_columns(std::string& out, int n) { counted(out, n, "'~"); }

void scroll_rows(std::string& out, int top, int bottom, int n) {
    // A scrolling region of just these rows, its top rows deleted (DL) or blank rows
    // inserted there (IL; one by RI, which is shorter). Not IND at its bottom: mlterm keeps
    // the rows IND scrolls out of any region in its scroll-back.
    region(out, top, bottom);
    // Setting the region homed the cursor, while DL and IL act from the cursor's row and RI
    // scrolls only at the top margin, so the cursor must go to top first.
    cup(out, top, 1);
    if (n == -1)
        out.append("\x1b" "M");
    else
        counted(out, n < 0 ? -n : n, n > 0 ? 'M' : 'L');
    end_region(out);
}

void repeat(std::string& out, int n) { counted(out, n, 'b'); }

int repeat_cost(int n) { return n == 1 ? 3 : 3 + digits(n); }

}  // namespace console::seq
