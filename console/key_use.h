// What the program reads next, for a terminal whose host has keys of its own (a browser
// keeps its shortcuts): every key that means nothing now can be left to the host.
#pragma once

#include <cstdint>

namespace console {

enum class KeyUse : uint8_t {
    none,        // nothing is read yet
    enter,       // only Enter counts; other keys are read and dropped
    line_entry,  // the editing keys of a line entry
    any_key,     // any key at all ("Hit any key")
};

}  // namespace console
