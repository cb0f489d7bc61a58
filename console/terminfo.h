// What a terminal's compiled terminfo entry declares, read straight from the database so
// that the program needs no curses library at run time.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

class TermInfo {
public:
    // Standard capabilities (by their terminfo names) at their index in the compiled format.
    enum class Flag { am = 1, xenl = 4, bce = 28 };
    enum class Text { cnorm = 16, smacs = 25, rmacs = 38, rep = 121, acsc = 146,
                      enacs = 155 };

    // The entry for term from the usual directories ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS,
    // /etc/terminfo, /lib/terminfo, /usr/share/terminfo); nullopt when none is found or it is
    // malformed. A name with a slash or starting with a dot is never looked up.
    static std::optional<TermInfo> load(std::string_view term);
    // The entry in the given directories only, in that order.
    static std::optional<TermInfo> load_from(std::string_view term, const std::vector<std::string>& dirs);
    // Parses a compiled entry (legacy or extended-number format).
    static std::optional<TermInfo> parse(std::string_view bytes);

    bool flag(Flag f) const;
    std::optional<std::string> text(Text t) const;
    // Extended (user-defined) capabilities such as RGB or Tc.
    bool extended_flag(std::string_view name) const;
    std::optional<std::string> extended_text(std::string_view name) const;

private:
    std::vector<bool> flags_;
    std::vector<std::optional<std::string>> texts_;
    // In the order read, searched from the end: a few lookups at start-up, for which the
    // C++ library's tree code (std::map) would keep some 128 kB more of it resident.
    std::vector<std::pair<std::string, bool>> ext_flags_;
    std::vector<std::pair<std::string, std::string>> ext_texts_;
};

}  // namespace console
