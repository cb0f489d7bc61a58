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

TerminalFacts TerminalFacts::from_environment(std::optional<bool> terminal_says_utf8, bool terminal_edits_columns) {
    TerminalFacts f;
    f.edits_columns = terminal_edits_columns;
    f.term = env("TERM");
    f.sty = env("STY");
    f.tmux = env("TMUX");
    f.colorterm = env("COLORTERM");
    f.utf8 = terminal_says_utf8;
    // The locale is read only when it is needed.
    if (!f.utf8) f.locale_utf8 = locale_is_utf8();
    return f;
}

RenderOptions render_options_for(const TerminalFacts& facts) {
    RenderOptions o;
    // A .screenrc often names another terminal ("term xterm-256color"); screen still
    // behaves as screen. Without STY (screen reached over ssh, say) TERM tells, unless
    // tmux, which uses screen's names too, is the one in between.
    const bool in_screen = !facts.sty.empty() || (facts.term.starts_with("screen") && facts.tmux.empty());
    o.term = !facts.sty.empty() && !facts.term.starts_with("screen") ? "screen" : facts.term;

    const std::optional<TermInfo> info = TermInfo::load(o.term);
    // Screen 4 drops 24-bit colours altogether, so an outer terminal's COLORTERM, which
    // screen passes on, is not to be trusted there.
    const bool says_24bit = facts.colorterm == "truecolor" || facts.colorterm == "24bit" ||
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
