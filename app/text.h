// Fixed texts are written in the source as UTF-8 and shown as code page 437 bytes.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The code page 437 bytes of a UTF-8 text; a character outside the code page is a program error.
std::string cp437(std::string_view utf8);

}  // namespace app
