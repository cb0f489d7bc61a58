// A passage in its data file: the entry's key line, the passage's lines, then the line END.
#pragma once

#include <string_view>

namespace app {

// The line that ends a passage, compared whole.
inline constexpr std::string_view passage_end = "END";

// The one passage search, for the reader and for --print: reads lines until the entry's key
// line, compared whole and byte for byte. The key line is not part of the passage.
// skip_past(key) reads on until it has read the key line (true) or a stretch of the file
// (false), as FileTable::skip_past_line does.
template <class SkipPast>
void skip_to_key_line(std::string_view key_line, SkipPast&& skip_past) {
    while (!skip_past(key_line)) {
    }
}

}  // namespace app
