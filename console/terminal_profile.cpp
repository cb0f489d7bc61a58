/*
 * Switches abilities of a profile off by name. A table pairs each name with a function that resets
 * the fields concerned, and without() splits the user's list into words, looks each one up and
 * applies the matches to a copy. Entries only take abilities away, so neither order nor repetition
 * in the list matters.
 */
#include "console/terminal_profile.h"

namespace console {

namespace {

// Each name and what turning it off does to a profile.
struct Trick {
    std::string_view name;
    void (*off)(TerminalProfile&);
};

constexpr Trick tricks[] = {
    {"erase", [](TerminalProfile& p) { p.erase_in_colour = p.erase_keeps_foreground = false; }},
    {"insert", [](TerminalProfile& p) { p.insert_in_colour = false; }},
    {"scroll", [](TerminalProfile& p) { p.scrolls = false; }},
    {"shift", [](TerminalProfile& p) { p.shifts_cells = false; }},
    {"repeat", [](TerminalProfile& p) { p.repeat = TerminalProfile::Repeat::none; }},
    {"wrap", [](TerminalProfile& p) { p.wraps = false; }},
    {"columns", [](TerminalProfile& p) { p.column_edits = false; }},
    {"lines", [](TerminalProfile& p) { p.acsc.clear(), p.smacs.clear(), p.rmacs.clear(), p.enacs.clear(); }},
    {"cursor", [](TerminalProfile& p) { p.cursor_shapes = TerminalProfile::CursorShapes::none; }},
    {"truecolor", [](TerminalProfile& p) { p.truecolor = false; }},
    {"sync", [](TerminalProfile& p) { p.synchronized = false; }},
    {"blink", [](TerminalProfile& p) { p.blinking_blanks = false; }},
};

}  // namespace

TerminalProfile TerminalProfile::without(std::string_view tricks_off) const {
    TerminalProfile p = *this;
    constexpr std::string_view separators = ", \t";
    size_t at = 0;
    while (at < tricks_off.size()) {
        const size_t start = tricks_off.find_first_not_of(separators, at);
        // Only separators are left, as after a trailing comma.
        if (start == std::string_view::npos) break;
        size_t end = tricks_off.find_first_of(separators, start);
        if (end == std::string_view::npos) end = tricks_off.size();
        const std::string_view name = tricks_off.substr(start, end - start);
        // The loop does not stop at a match, because "all" has to run every entry; an unknown word
        // simply matches none.
        for (const Trick& t : tricks)
            if (name == t.name || name == "all") t.off(p);
        at = end;
    }
    return p;
}

}  // namespace console
