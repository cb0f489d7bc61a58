// What kind of terminal the program draws on, from what its environment, its terminfo entry
// and the terminal itself say, turned into the profile of abilities the renderer uses.
#pragma once

#include <optional>
#include <string>

#include "console/terminal_profile.h"

namespace console {

struct TerminalFacts {
    std::string term;       // TERM
    std::string sty;        // STY: set inside GNU screen, whatever TERM says
    std::string tmux;       // TMUX: set inside tmux
    std::string colorterm;  // COLORTERM
    // Set by a terminal in its children's environment. They say the most about a terminal
    // started from the one named (a tmux started in it, say), so they only ever take
    // abilities away.
    std::string term_program;     // TERM_PROGRAM ("tmux" inside tmux)
    std::string konsole_version;  // KONSOLE_VERSION
    std::string tricks_off;       // TOLVANES_TRICKS_OFF: abilities the user turns off
    // Whether the terminal answered that it decodes UTF-8; nullopt: it did not answer,
    // and the locale is the guess.
    std::optional<bool> utf8;
    bool locale_utf8 = true;
    bool edits_columns = false;  // the terminal answered that it inserts and deletes columns
    // What the terminal answered of itself, if it did: the parameters of its secondary
    // device attributes ("41;379;0" from CSI > 41;379;0 c) and its name and version from
    // XTVERSION ("XTerm(379)"). A multiplexer answers for itself, so these name the
    // terminal the program really talks to.
    std::optional<std::string> secondary_attributes;
    std::optional<std::string> terminal_version;

    // From the process's environment and locale, with the terminal's answers.
    static TerminalFacts from_environment(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns,
                                          std::optional<std::string> secondary_attributes = std::nullopt,
                                          std::optional<std::string> terminal_version = std::nullopt);
};

// Inside screen the terminal is screen, so its own rules apply (no erasing in colour);
// 24-bit colour is sent only where the terminal can draw it: COLORTERM or terminfo says so,
// and screen is not in between; without UTF-8, the line-drawing set comes from terminfo.
// Back-colour-erase and REP come from terminfo, less what is known of the terminal that
// answered and of a multiplexer in between; REP of other glyphs than ASCII only where the
// terminal said it is one known to repeat them.
TerminalProfile profile_for(const TerminalFacts& facts);

}  // namespace console
