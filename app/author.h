// The author lines of the title, help and exit screens.
#pragma once

#include <string_view>

namespace app {

struct AuthorLines {
    std::string_view name;
    std::string_view street;
    std::string_view town;
};

inline constexpr AuthorLines author{"the TOLVANES maintainers", "the project's issue tracker", "listed in the README"};

}  // namespace app
