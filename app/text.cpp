/*
 * Turns UTF-8 text into code page 437 bytes, one byte a character, and throws std::logic_error at
 * the first that cannot be converted.
 */
#include "app/text.h"

#include <stdexcept>

#include "console/cp437.h"
#include "console/utf8.h"

namespace app {

std::string cp437(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const console::Utf8Decoded d = console::decode_utf8(utf8.substr(i));
        if (d.status != console::Utf8Decoded::ok) throw std::logic_error("broken UTF-8 in a fixed text");
        // ASCII keeps its value; a negative result from the lookup means no such character.
        int code = d.cp < 0x80 ? static_cast<int>(d.cp) : console::cp437_from_unicode(d.cp);
        if (code < 0) throw std::logic_error("a fixed text has a character outside code page 437");
        out.push_back(static_cast<char>(code));
        i += d.size;
    }
    return out;
}

}  // namespace app
