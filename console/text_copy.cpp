/*
 * Turns the cell grid into UTF-8 text, one row at a time. Both public functions go through
 * row_text(): text_copy_row() masks nothing, while spoken_text() builds a fresh mask for each row
 * and joins the rows that have something left. A blanked cell still gives a space, so the words
 * after it keep their distance.
 */
#include "console/text_copy.h"

#include <array>

#include "console/cp437.h"

namespace console {

namespace {

// The row's text with the cells marked true read as blanks.
std::string row_text(const Screen& screen, int row, const std::array<bool, Screen::cols + 1>& skip) {
    std::string out;
    size_t kept = 0;  // length up to the last cell that is not blank
    for (int col = 1; col <= Screen::cols; ++col) {
        uint8_t ch = screen.cell(row, col).ch;
        bool drawing = ch >= 0xB0 && ch <= 0xDF;
        bool blank = skip[col] || drawing || ch == ' ' || ch == 0 || ch == 0xFF;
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

}  // namespace

std::string text_copy_row(const Screen& screen, int row) { return row_text(screen, row, {}); }

std::string spoken_text(const Screen& screen, const std::vector<Unspoken>& unspoken) {
    std::string out;
    for (int row = 1; row <= Screen::rows; ++row) {
        // Columns count from 1, hence the extra element; index 0 stays unused.
        std::array<bool, Screen::cols + 1> skip{};
        for (const Unspoken& u : unspoken) {
            if (u.row != row) continue;
            for (size_t i = 0; i < u.text.size() && u.col + static_cast<int>(i) <= Screen::cols; ++i) {
                const int col = u.col + static_cast<int>(i);
                // The cast matters where char is signed: codes above 0x7F would be negative and
                // never match.
                if (col >= 1 && screen.cell(row, col).ch == static_cast<uint8_t>(u.text[i])) skip[col] = true;
            }
        }
        std::string text = row_text(screen, row, skip);
        if (text.empty()) continue;
        if (!out.empty()) out += '\n';
        out += text;
    }
    return out;
}

}  // namespace console
