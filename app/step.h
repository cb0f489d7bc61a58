// Where the flow lets pending events run.
#pragma once

#include "console/console.h"

namespace app {

// A step boundary, where pending events run: a captured function key's handler or the
// clock's redraw may act here, and a handler may leave the screen from here. Every console
// call is one too; these are the flow's own, before its assignments and decisions.
inline void step(console::Console& con) { con.service_events(); }

}  // namespace app
