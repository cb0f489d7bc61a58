#include "console/terminal_kind.h"

#include <cstdlib>

#include "console/terminfo.h"
#include "console/utf8_probe.h"

namespace console {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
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
    f.terminfo = TermInfo::load(entry_name(f));
    f.terminfo_read = true;
    return f;
}

void TerminalFacts::add_answers(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns) {
    edits_columns = terminal_edits_columns;
    utf8 = terminal_says_utf8;
    // The locale is read only when it is needed.
    if (!utf8) locale_utf8 = locale_is_utf8();
}

RenderOptions render_options_for(const TerminalFacts& facts) {
    RenderOptions o;
    // Without STY (screen reached over ssh, say) TERM tells, unless tmux, which uses
    // screen's names too, is the one in between.
    const bool in_screen = !facts.sty.empty() || (facts.term.starts_with("screen") && facts.tmux.empty());
    o.term = entry_name(facts);

    const std::optional<TermInfo> info = facts.terminfo_read ? facts.terminfo : TermInfo::load(o.term);
    // COLORTERM is passed on by whatever is in between (ssh, sudo, a vt100 session opened
    // from a colour terminal), so it counts only for a terminal that has colours at all.
    // Screen 4 drops 24-bit colours altogether, so it is not to be trusted there either.
    const bool has_colours = info && info->number(TermInfo::Number::colors).value_or(0) >= 8;
    const bool says_24bit = ((facts.colorterm == "truecolor" || facts.colorterm == "24bit") && has_colours) ||
                            (info && (info->extended_flag("RGB") || info->extended_flag("Tc")));
    o.truecolor = says_24bit && !in_screen;

    o.utf8 = facts.utf8.value_or(facts.locale_utf8);
    // REP repeats the glyph just written; tmux and screen in between decide for themselves.
    o.repeat = o.utf8 && takes_repeat(info, in_screen || !facts.tmux.empty());
    o.wraps = info && info->flag(TermInfo::Flag::am) && info->flag(TermInfo::Flag::xenl);
    // The multiplexers answer for themselves and edit no columns; an answer passed through
    // from the terminal outside would be of no use there.
    o.column_edits = facts.edits_columns && !in_screen && facts.tmux.empty();
    if (!o.utf8 && info) {
        o.acsc = info->text(TermInfo::Text::acsc).value_or("");
        o.smacs = info->text(TermInfo::Text::smacs).value_or("");
        o.rmacs = info->text(TermInfo::Text::rmacs).value_or("");
        o.enacs = info->text(TermInfo::Text::enacs).value_or("");
    }
    return o;
}

}  // namespace console
