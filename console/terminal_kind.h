// What kind of terminal the program draws on, from what its environment and the terminal
// itself say, turned into the renderer's options.
#pragma once

#include <optional>
#include <string>

#include "console/renderer.h"
#include "console/terminfo.h"

namespace console {

struct TerminalFacts {
    std::string term;       // TERM
    std::string sty;        // STY: set inside GNU screen, whatever TERM says
    std::string tmux;       // TMUX: set inside tmux
    std::string colorterm;  // COLORTERM
    // Whether the terminal answered that it decodes UTF-8; nullopt: it did not answer,
    // and the locale is the guess.
    std::optional<bool> utf8;
    bool locale_utf8 = true;
    bool edits_columns = false;  // the terminal answered that it inserts and deletes columns
    // The terminfo entry, once read (before the terminal is taken: a file that makes the
    // read wait must not leave the terminal raw); unread, it is read when needed.
    bool terminfo_read = false;
    std::optional<TermInfo> terminfo;

    // From the process's environment, its locale and the terminfo entry; the terminal's
    // answers are added once it is open.
    static TerminalFacts from_environment();
    void add_answers(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns);
};

// Inside screen the terminal is screen, so its own rules apply (no erasing in colour);
// 24-bit colour is sent only where the terminal can draw it: terminfo says so, or COLORTERM
// does for a terminal whose entry has colours, and screen is not in between; without UTF-8, the line-drawing set comes from terminfo.
RenderOptions render_options_for(const TerminalFacts& facts);

}  // namespace console
