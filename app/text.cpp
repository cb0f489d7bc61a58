#include "app/text.h"

#include <stdexcept>

#include "console/cp437.h"

namespace app {

std::string cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t ch = b;
        size_t len = 1;
        if (b >= 0xF0) {
            ch = b & 0x07;
            len = 4;
        } else if (b >= 0xE0) {
            ch = b & 0x0F;
            len = 3;
        } else if (b >= 0xC0) {
            ch = b & 0x1F;
            len = 2;
        }
        if (i + len > utf8.size()) throw std::logic_error("broken UTF-8 in a fixed text");
        for (size_t k = 1; k < len; ++k) ch = (ch << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        int code = ch < 0x80 ? static_cast<int>(ch) : console::cp437_from_unicode(ch);
        if (code < 0) throw std::logic_error("a fixed text has a character outside code page 437");
        out.push_back(static_cast<char>(code));
        i += len;
    }
    return out;
}

}  // namespace app
