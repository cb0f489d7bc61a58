// What kind of terminal the program draws on, from what its environment and the terminal
// itself say, turned into the renderer's options.
#pragma once

#include <optional>
#include <string>

#include "console/renderer.h"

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

    // From the process's environment and locale, with the terminal's answers.
    static TerminalFacts from_environment(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns);
};

// Inside screen the terminal is screen, so its own rules apply (no erasing in colour);
// 24-bit colour is sent only where the terminal can draw it: COLORTERM or terminfo says so,
// and screen is not in between; without UTF-8, the line-drawing set comes from terminfo.
RenderOptions render_options_for(const TerminalFacts& facts);

}  // namespace console
