// The catalogue consulted when an entry is chosen: search key, window title, data file.
#pragma once

#include <span>
#include <string_view>

namespace app {

struct CatalogueEntry {
    int number;
    int page;
    std::string_view search_key;
    std::string_view window_title;
};

std::span<const CatalogueEntry> catalogue();
// The entry with this number (1 to 39).
const CatalogueEntry& catalogue_entry(int number);

}  // namespace app
