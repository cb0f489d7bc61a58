/*
 * Turns a TERM value that is null, empty or exactly "dumb" into a bracketed reason for refusing
 * it; other names give nullopt.
 */
#include "console/terminal_needs.h"

#include <string_view>

namespace console {

std::optional<std::string> unusable_terminal(const char* term) {
    const std::string_view what = !term ? "TERM is not set" : !*term ? "TERM is empty" : "";
    if (!what.empty() || std::string_view(term) == "dumb") {
        return "needs a terminal that can place the cursor (" +
               (what.empty() ? std::string("TERM=dumb") : std::string(what)) + ")";
    }
    return std::nullopt;
}

}  // namespace console
