// Scripts that the application tests share: reaching an entry, and running a script to its end.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/catalogue.h"
#include "support/app_run.h"

namespace sim {

// Title, then the entry's menu page (empty answers move on), then the entry's number.
inline void open_entry(AppRun& r, int entry) {
    r.host.then_type(enter);
    for (int p = 1; p < app::menu_page_of(entry); ++p) r.host.then_type(enter);
    r.host.then_type(std::to_string(entry) + enter);
}

// Runs the script to its end, a wait for a key; a run that stopped early or exited would
// skip its checks unnoticed.
inline void run_all(AppRun& r) {
    bool reached = false;
    r.host.check([&] { reached = true; });
    r.run();
    EXPECT_TRUE(reached) << "the run stopped before its last step";
    EXPECT_FALSE(r.exited());
}

}  // namespace sim
