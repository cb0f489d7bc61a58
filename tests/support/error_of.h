// The error number a call raises, or 0 when it raises none.
#pragma once

#include "console/error.h"

namespace sim {

int error_of(auto&& call) {
    try {
        call();
    } catch (const console::ConsoleError& e) {
        return e.code;
    }
    return 0;
}

}  // namespace sim
