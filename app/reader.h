// The passage reader: the entry's verses, 18 lines a page, in the window that opens from its centre.
#pragma once

#include <cstdint>
#include <string>

#include "app/run_state.h"
#include "app/screens.h"
#include "console/console.h"

namespace app {

class Reader {
public:
    Reader(console::Console& con, RunState& run) : con_(con), run_(run) {}

    // Reads the chosen entry page by page; Enter after its last page leads to the menu page
    // that lists it. F1, once armed, leaves at any step boundary.
    ScreenId run();

private:
    void open_passage();
    void page_top();
    void search();
    void lines();
    void notices_and_prompts();

    console::Console& con_;
    RunState& run_;
    int16_t page_number_ = 0;
    bool positioned_ = false;  // the search has found the key line
    int text_row_ = 0;
    std::string current_line_;
};

}  // namespace app
