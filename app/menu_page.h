// A menu page: the heading, the clock, the page's catalogue table and the answer line.
#pragma once

#include <string>

#include "app/run_state.h"
#include "app/screens.h"
#include "console/console.h"

namespace app {

class MenuPage {
public:
    MenuPage(console::Console& con, RunState& run, int page) : con_(con), run_(run), page_(page) {}

    // An empty answer leads to the next page (from page 3 the title), a number of this page's
    // entries to the reader, any other answer to this page again.
    ScreenId run();

private:
    void draw();
    void write_table_rows();
    void select_entry();

    console::Console& con_;
    RunState& run_;
    const int page_;
    std::string answer_;
};

}  // namespace app
