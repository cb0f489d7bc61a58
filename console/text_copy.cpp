#include "console/text_copy.h"

#include "console/cp437.h"

namespace console {

std::string text_copy_row(const Screen& screen, int row) {
    std::string out;
    size_t kept = 0;  // length up to the last cell that is not blank
    for (int col = 1; col <= Screen::cols; ++col) {
        uint8_t ch = screen.cell(row, col).ch;
        bool drawing = ch >= 0xB0 && ch <= 0xDF;
        bool blank = drawing || ch == ' ' || ch == 0 || ch == 0xFF;
        if (blank) {
            out += ' ';
        } else {
            out += cp437_glyph(ch);
            kept = out.size();
        }
    }
    out.resize(kept);
    return out;
}

}  // namespace console
