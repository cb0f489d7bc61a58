#include "console/terminal_kind.h"

#include <cstdlib>
#include <string_view>

#include "console/terminfo.h"
#include "console/utf8_probe.h"

namespace console {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

enum class Known { unknown, xterm, vte, konsole, kitty, mlterm, tmux, screen };

// How terminals name themselves in XTVERSION, and in their secondary device attributes
// (the leading parameters: the model, with the version where the model is a common one).
struct Name {
    std::string_view start;
    Known who;
};
constexpr Name version_names[] = {
    {"XTerm(", Known::xterm}, {"tmux ", Known::tmux}, {"Konsole ", Known::konsole}, {"kitty(", Known::kitty},
};
constexpr Name attribute_names[] = {
    {"41;", Known::xterm},   {"65;", Known::vte},       {"1;115;", Known::konsole}, {"1;4000;", Known::kitty},
    {"24;279;", Known::mlterm}, {"84;", Known::tmux},   {"83;", Known::screen},
};

// What is known of each beyond its terminfo entry, as found by running it: nullopt where
// terminfo is left to say.
struct Knowledge {
    Known who;
    bool repeats_any_glyph;  // REP repeats a glyph of any code, not just ASCII
    bool blinks_glyphs_only;  // blink shows and hides the glyph, never the background
    // An erase in colour leaves the pen's foreground in the cells (alacritty, which does
    // not answer, leaves its default there).
    bool erase_keeps_foreground;
    std::optional<bool> erase_in_colour, insert_in_colour, scroll_in_colour;
};
constexpr Knowledge knowledge[] = {
    {Known::xterm, true, true, true, {}, {}, {}},
    {Known::vte, true, true, false, {}, {}, {}},
    // Konsole opens inserted cells in its default colours.
    {Known::konsole, true, true, true, {}, false, {}},
    // kitty's terminfo has no bce, yet it erases and inserts in colour; the rows a scroll
    // brings in take its default background.
    {Known::kitty, true, true, true, true, true, false},
    {Known::mlterm, true, true, false, {}, {}, {}},
    // tmux repeats only ASCII characters, and blink is the terminal outside's to show.
    {Known::tmux, false, false, false, {}, {}, {}},
    // screen fills every blank it makes in the default colours.
    {Known::screen, false, false, false, false, false, false},
};

Known who_answered(const TerminalFacts& f) {
    if (f.terminal_version)
        for (const Name& n : version_names)
            if (f.terminal_version->starts_with(n.start)) return n.who;
    if (f.secondary_attributes)
        for (const Name& n : attribute_names)
            if (f.secondary_attributes->starts_with(n.start)) return n.who;
    return Known::unknown;
}

bool declares_repeat(const std::optional<TermInfo>& info) {
    // In the form the renderer sends: the glyph, then CSI n b for n more of it.
    const std::optional<std::string> rep = info ? info->text(TermInfo::Text::rep) : std::nullopt;
    return rep && *rep == "%p1%c\x1b[%p2%{1}%-%db";
}

}  // namespace

namespace {

// A .screenrc often names another terminal ("term xterm-256color"); screen still behaves as
// screen, so its entry is the one read.
std::string entry_name(const TerminalFacts& facts) {
    return !facts.sty.empty() && !facts.term.starts_with("screen") ? "screen" : facts.term;
}

}  // namespace

TerminalFacts TerminalFacts::from_environment() {
    TerminalFacts f;
    f.term = env("TERM");
    f.sty = env("STY");
    f.tmux = env("TMUX");
    f.colorterm = env("COLORTERM");
    f.term_program = env("TERM_PROGRAM");
    f.konsole_version = env("KONSOLE_VERSION");
    f.tricks_off = env("TOLVANES_TRICKS_OFF");
    f.terminfo = TermInfo::load(entry_name(f));
    f.terminfo_read = true;
    return f;
}

void TerminalFacts::add_answers(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns,
                                std::optional<std::string> secondary, std::optional<std::string> version) {
    edits_columns = terminal_edits_columns;
    utf8 = terminal_says_utf8;
    secondary_attributes = std::move(secondary);
    terminal_version = std::move(version);
    // The locale is read only when it is needed.
    if (!utf8) locale_utf8 = locale_is_utf8();
}

TerminalProfile profile_for(const TerminalFacts& facts) {
    TerminalProfile p;
    const Known who = who_answered(facts);
    // Without STY (screen reached over ssh, say) TERM tells, unless tmux, which uses
    // screen's names too, is the one in between; and screen or tmux says so itself when
    // asked.
    const bool in_tmux = !facts.tmux.empty() || facts.term_program == "tmux" || who == Known::tmux;
    const bool in_screen =
        !facts.sty.empty() || (facts.term.starts_with("screen") && !in_tmux) || who == Known::screen;
    p.term = entry_name(facts);

    const std::optional<TermInfo> info = facts.terminfo_read ? facts.terminfo : TermInfo::load(p.term);
    // COLORTERM is passed on by whatever is in between (ssh, sudo, a vt100 session opened
    // from a colour terminal), so it counts only for a terminal that has colours at all.
    // Screen 4 drops 24-bit colours altogether, so it is not to be trusted there either.
    const bool has_colours = info && info->number(TermInfo::Number::colors).value_or(0) >= 8;
    const bool says_24bit = ((facts.colorterm == "truecolor" || facts.colorterm == "24bit") && has_colours) ||
                            (info && (info->extended_flag("RGB") || info->extended_flag("Tc")));
    p.truecolor = says_24bit && !in_screen;
    p.utf8 = facts.utf8.value_or(facts.locale_utf8);

    const bool bce = info && info->flag(TermInfo::Flag::bce);
    p.erase_in_colour = p.insert_in_colour = p.scroll_in_colour = bce;
    bool repeats_any = false;
    for (const Knowledge& k : knowledge) {
        if (k.who != who) continue;
        p.erase_in_colour = k.erase_in_colour.value_or(p.erase_in_colour);
        p.insert_in_colour = k.insert_in_colour.value_or(p.insert_in_colour);
        p.scroll_in_colour = k.scroll_in_colour.value_or(p.scroll_in_colour);
        repeats_any = k.repeats_any_glyph;
        p.blinking_blanks = k.blinks_glyphs_only;
        p.erase_keeps_foreground = k.erase_keeps_foreground;
    }
    if (!facts.konsole_version.empty()) p.insert_in_colour = false;
    if (in_screen) p.erase_in_colour = p.insert_in_colour = p.scroll_in_colour = false;
    // A multiplexer erases in its own grid, and says nothing of the foreground it keeps.
    if (in_screen || in_tmux || !p.erase_in_colour) p.erase_keeps_foreground = false;
    // A multiplexer in between shows its blink on whatever terminal is outside.
    if (in_screen || in_tmux) p.blinking_blanks = false;

    // REP repeats the glyph just written. tmux in between repeats only ASCII, screen
    // nothing at all, and a terminal that did not say what it is may be such a tmux.
    using Repeat = TerminalProfile::Repeat;
    if (p.utf8 && declares_repeat(info) && !in_screen) p.repeat = repeats_any && !in_tmux ? Repeat::any : Repeat::ascii;
    p.wraps = info && info->flag(TermInfo::Flag::am) && info->flag(TermInfo::Flag::xenl);
    // The multiplexers answer for themselves and edit no columns; an answer passed through
    // from the terminal outside would be of no use there.
    p.column_edits = facts.edits_columns && !in_screen && !in_tmux;
    // The Linux console has its own cursor shapes, set the way its cnorm resets them.
    const std::optional<std::string> cnorm = info ? info->text(TermInfo::Text::cnorm) : std::nullopt;
    if (cnorm && cnorm->find("\x1b[?0c") != std::string::npos) p.cursor_shapes = TerminalProfile::CursorShapes::linux_console;
    if (!p.utf8 && info) {
        p.acsc = info->text(TermInfo::Text::acsc).value_or("");
        p.smacs = info->text(TermInfo::Text::smacs).value_or("");
        p.rmacs = info->text(TermInfo::Text::rmacs).value_or("");
        p.enacs = info->text(TermInfo::Text::enacs).value_or("");
    }
    return p.without(facts.tricks_off);
}

}  // namespace console
