// The screen as plain text, for a screen reader.
#pragma once

#include <string>
#include <vector>

#include "console/screen.h"

namespace console {

// One row (1 to 25) as UTF-8: each cell its glyph, except that frame, shade and block
// characters read as blanks; blanks at the end are dropped.
std::string text_copy_row(const Screen& screen, int row);

// Cells that are no words for a listener while they still hold this text (code page 437).
struct Unspoken {
    int row, col;
    std::string text;
};

// What a listener is told of the screen: its rows as text_copy_row reads them, without the
// cells that still hold an unspoken text, rows with nothing left dropped, one line each.
std::string spoken_text(const Screen& screen, const std::vector<Unspoken>& unspoken);

}  // namespace console
