#include "console/utf8_probe.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace console {

namespace utf8_probe {

// U+00E9: its bytes (C3 A9) lie outside the C1 controls, so a terminal that takes them
// one by one shows two characters and acts on neither.
std::string_view question() { return "\x1b[?25l\x1b[2H\xc3\xa9\x1b[6n"; }

std::string_view clean_up() { return "\x1b[2H\x1b[K"; }

std::optional<int> take_answer(std::string& input) {
    for (size_t at = input.find("\x1b["); at != std::string::npos; at = input.find("\x1b[", at + 1)) {
        // ESC [ row ; column R, both numbers plain decimal.
        size_t i = at + 2;
        auto number = [&](int& value) {
            const size_t start = i;
            value = 0;
            while (i < input.size() && input[i] >= '0' && input[i] <= '9' && i - start < 5)
                value = value * 10 + (input[i++] - '0');
            return i > start;
        };
        int r = 0, c = 0;
        if (!number(r) || i >= input.size() || input[i++] != ';') continue;
        if (!number(c) || i >= input.size() || input[i++] != 'R') continue;
        if (r != row) continue;
        input.erase(at, i - at);
        return c;
    }
    return std::nullopt;
}

std::optional<bool> verdict(int column) {
    if (column == 2) return true;
    if (column > 2) return false;
    return std::nullopt;
}

}  // namespace utf8_probe

bool locale_is_utf8() {
    // A locale of its own, so that the program's stays "C".
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0)) return false;
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(loc);
    return utf8;
}

}  // namespace console
