/*
 * Draws prompts that blink through a pause and then stand steady, and waits for Enter. Both prompt
 * functions state which keys they expect before the pause starts, then share blink() and write the
 * steady text over the blinking one at the same position.
 */
#include "app/prompts.h"

#include "app/step.h"

namespace app {

namespace {

constexpr int blink_seconds = 2;

void set_colours(console::Console& con, const pc::Colours& c) { con.set_colors(c.foreground, c.background, c.border); }

void place(console::Console& con, const Prompt& p) { con.move_cursor(p.row, p.col, p.cursor); }

void blink(console::Console& con, const Prompt& p, const std::function<void()>& write) {
    set_colours(con, p.blinking);
    place(con, p);
    write();
    con.pause_seconds(blink_seconds);
}

}  // namespace

void wait_for_enter(console::Console& con) {
    con.expect_keys(console::KeyUse::enter);
    for (;;) {
        step(con);
        std::string key = con.read_key();
        if (key == enter_key) return;
        // An empty key means none was waiting, so the loop sleeps here; an event also wakes it,
        // and the step above can then run a handler.
        if (key.empty()) con.wait_for_key_or_event();
    }
}

void blink_then_steady(console::Console& con, const Prompt& prompt, const std::function<void()>& write,
                       const std::function<void()>& after_pause) {
    con.expect_keys(console::KeyUse::enter);  // keys typed during the blink wait for Enter
    blink(con, prompt, write);
    if (after_pause) after_pause();
    set_colours(con, prompt.steady);
    place(con, prompt);
    // The second call of write, so it must give the same text as the first to cover it.
    write();
}

std::string blink_then_answer(console::Console& con, const Prompt& prompt, std::string_view blinking,
                              std::string_view steady) {
    con.expect_keys(console::KeyUse::line_entry);  // keys typed during the blink are the answer's
    blink(con, prompt, [&] { con.write_text(blinking, false); });
    set_colours(con, prompt.steady);
    place(con, prompt);
    return con.enter_line(steady);
}

}  // namespace app
