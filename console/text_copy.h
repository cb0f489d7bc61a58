// The screen as plain text, for a screen reader.
#pragma once

#include <string>

#include "console/screen.h"

namespace console {

// One row (1 to 25) as UTF-8: each cell its glyph, except that frame, shade and block
// characters read as blanks; blanks at the end are dropped.
std::string text_copy_row(const Screen& screen, int row);

}  // namespace console
