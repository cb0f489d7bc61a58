// The menu pages' tables, drawn from the catalogue: the exact rows each page shows.
#pragma once

#include <string>
#include <vector>

namespace app {

// The UTF-8 rows of a page's table (page 1, 2 or 3), each 80 characters, from the top frame
// down: the heading, each entry on as many rows as its title and references take, the bottom frame.
std::vector<std::string> menu_rows(int page);

// The same rows in code page 437, as the screen shows them, each with the number of the
// entry it belongs to (0 for the frame and heading).
struct MenuTable {
    std::vector<std::string> rows;
    std::vector<int> entry_of_row;
};
MenuTable menu_table(int page);

}  // namespace app
