#include "app/menu_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "app/catalogue.h"
#include "app/text.h"
#include "console/cp437.h"
#include "console/screen.h"

namespace app {

namespace {

// The column widths between the frame's rules: the entry, then Matthew, Mark and Luke.
constexpr size_t kEntryWidth = 45;
constexpr size_t kReferenceWidth = 10;
constexpr size_t kNumberWidth = 5;  // " 12) " before a title, five blanks before its next line
constexpr size_t kTitleWidth = kEntryWidth - kNumberWidth;
constexpr size_t kRowWidth = 80;

// The frame's pieces as the screen takes them, code page 437.
struct FrameChars {
    char across, side, column;
    char corner_left[3], join[3], corner_right[3];  // top, middle, bottom rule
};

const FrameChars& frame_chars() {
    static const FrameChars f = [] {
        auto code = [](std::string_view glyph) { return cp437(glyph)[0]; };
        return FrameChars{code("═"),
                          code("║"),
                          code("│"),
                          {code("╔"), code("╠"), code("╚")},
                          {code("╤"), code("╪"), code("╧")},
                          {code("╗"), code("╣"), code("╝")}};
    }();
    return f;
}

// A catalogue text in its column. The texts are ASCII, the same in code page 437, so they
// are copied as they are: the menu pages build their rows every time they are shown.
void put_padded(std::string& row, std::string_view text, size_t width) {
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    const std::string converted = ascii ? std::string() : cp437(text);
    const std::string_view shown = ascii ? text : std::string_view(converted);
    if (shown.size() > width) throw std::logic_error("a catalogue text is wider than its menu column");
    row.append(shown);
    row.append(width - shown.size(), ' ');
}

// A rule across the table: the frame's corners or joins at the ends, the column joins between.
enum class Rule { top = 0, middle = 1, bottom = 2 };

std::string rule(Rule which) {
    const FrameChars& f = frame_chars();
    const auto r = static_cast<size_t>(which);
    std::string row;
    row.reserve(kRowWidth);
    row += f.corner_left[r];
    row.append(kEntryWidth, f.across);
    for (int g = 0; g < 3; ++g) {
        row += f.join[r];
        row.append(kReferenceWidth, f.across);
    }
    row += f.corner_right[r];
    return row;
}

std::string heading(int page) {
    const FrameChars& f = frame_chars();
    std::string row;
    row.reserve(kRowWidth);
    row += f.side;
    row.append("   TOLVANES of JESUS CHRIST      Page ");
    row.append(std::to_string(page));
    row.append("      ");
    for (std::string_view name : {" MATTHEW  ", "   MARK   ", "   LUKE   "}) {
        row += f.column;
        row.append(name);
    }
    row += f.side;
    return row;
}

// The title cut at blanks into lines of at most the title column's width.
std::vector<std::string_view> title_lines(std::string_view title) {
    std::vector<std::string_view> lines;
    while (title.size() > kTitleWidth) {
        size_t cut = title.rfind(' ', kTitleWidth);
        if (cut == std::string_view::npos || cut == 0) throw std::logic_error("a menu title word is too long");
        lines.push_back(title.substr(0, cut));
        title = title.substr(cut + 1);
    }
    lines.push_back(title);
    return lines;
}

std::vector<std::string_view> passages(std::string_view references) {
    std::vector<std::string_view> out;
    static constexpr std::string_view separator = "; ";
    while (!references.empty()) {
        size_t end = references.find(separator);
        out.push_back(references.substr(0, end));
        references = end == std::string_view::npos ? std::string_view{} : references.substr(end + separator.size());
    }
    return out;
}

// " 13:3-23  ": the chapter right-aligned in two columns, the verses left-aligned after the colon.
void put_reference(std::string& row, std::string_view reference) {
    if (reference.empty()) return row.append(kReferenceWidth, ' '), void();
    size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon > 2) throw std::logic_error("a reference without its chapter");
    const size_t lead = 3 - colon;
    if (lead + reference.size() > kReferenceWidth)
        throw std::logic_error("a catalogue text is wider than its menu column");
    row.append(lead, ' ');
    put_padded(row, reference, kReferenceWidth - lead);
}

void add_entry_rows(const CatalogueEntry& e, MenuTable& table) {
    const FrameChars& f = frame_chars();
    const std::vector<std::string_view> title = title_lines(e.title);
    std::vector<std::string_view> references[3];
    size_t count = title.size();
    for (int g = 0; g < 3; ++g) {
        references[g] = passages(e.references[g]);
        count = std::max(count, references[g].size());
    }
    for (size_t line = 0; line < count; ++line) {
        std::string row;
        row.reserve(kRowWidth);
        row += f.side;
        if (line == 0) {
            row.append(e.number < 10 ? "  " : " ");
            row.append(std::to_string(e.number));
            row.append(") ");
        } else {
            row.append(kNumberWidth, ' ');
        }
        put_padded(row, line < title.size() ? title[line] : "", kTitleWidth);
        for (const auto& gospel : references) {
            row += f.column;
            put_reference(row, line < gospel.size() ? gospel[line] : std::string_view{});
        }
        row += f.side;
        table.rows.push_back(std::move(row));
        table.entry_of_row.push_back(e.number);
    }
}

}  // namespace

MenuTable menu_table(int page) {
    MenuTable table;
    table.rows.reserve(console::Screen::rows);
    table.entry_of_row.reserve(console::Screen::rows);
    for (std::string row : {rule(Rule::top), heading(page), rule(Rule::middle)}) {
        table.rows.push_back(std::move(row));
        table.entry_of_row.push_back(0);
    }
    for (const CatalogueEntry& e : entries_on_page(page)) add_entry_rows(e, table);
    table.rows.push_back(rule(Rule::bottom));
    table.entry_of_row.push_back(0);
    return table;
}

std::vector<std::string> menu_rows(int page) {
    std::vector<std::string> rows;
    for (const std::string& row : menu_table(page).rows) {
        std::string utf8;
        for (char c : row) utf8 += console::cp437_glyph(static_cast<uint8_t>(c));
        rows.push_back(std::move(utf8));
    }
    return rows;
}

}  // namespace app
