// The catalogue: the three menu pages and the 39 entries, each with its data file, key line,
// titles and references. The menu pages, the reader, --list and --print all read it.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace app {

inline constexpr std::string_view gospel_names[] = {"Matthew", "Mark", "Luke"};

struct CatalogueEntry {
    int number;
    std::string_view data_file;
    std::string_view key_line;      // the line that opens the entry's passage in its data file
    std::string_view title;         // as the menu rows show it, wrapped there to their width
    std::string_view window_title;  // the reader's frame title; differs from the title for ten entries
    // Matthew, Mark and Luke in turn: "" where the gospel does not tell it, "; " between passages.
    std::array<std::string_view, 3> references;
};

// A menu page and the entries it lists.
struct MenuPageRange {
    int page;
    int first;
    int last;
};

std::span<const MenuPageRange> menu_pages();
std::span<const CatalogueEntry> catalogue();

// The entry with this number (1 to 39); another number is a program error (std::out_of_range).
const CatalogueEntry& catalogue_entry(int number);

// The page (1 to 3) that lists the selection; below the first page's entries the first page,
// above the last page's entries the last page.
int menu_page_of(int selection);

// The page's entries (page 1 to 3), in number order.
std::span<const CatalogueEntry> entries_on_page(int page);

}  // namespace app
