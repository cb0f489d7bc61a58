// The menu pages' catalogue tables, as the exact rows each page draws.
#pragma once

#include <span>
#include <string_view>

namespace app {

// UTF-8 text of the rows of a page's table (page 1, 2 or 3), from row 3 downwards.
// Kept apart from the catalogue on purpose: the menu rows and the window titles differ.
std::span<const std::string_view> menu_table_rows(int page);

}  // namespace app
