#include "app/menu_rows.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "app/catalogue.h"

namespace app {

namespace {

// The column widths between the frame's rules: the entry, then Matthew, Mark and Luke.
constexpr size_t kEntryWidth = 45;
constexpr size_t kReferenceWidth = 10;
constexpr size_t kNumberWidth = 5;  // " 12) " before a title, five blanks before its next line
constexpr size_t kTitleWidth = kEntryWidth - kNumberWidth;

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

std::string padded(std::string_view text, size_t width) {
    if (text.size() > width) throw std::logic_error("a catalogue text is wider than its menu column");
    return std::string(text) + std::string(width - text.size(), ' ');
}

// A rule across the table: the frame's corners or joins at the ends, the column joins between.
std::string rule(std::string_view left, std::string_view join, std::string_view right) {
    std::string row(left);
    row += repeat("═", kEntryWidth);
    for (int g = 0; g < 3; ++g) row += std::string(join) + repeat("═", kReferenceWidth);
    return row + std::string(right);
}

std::string heading(int page) {
    return "║   TOLVANES of JESUS CHRIST      Page " + std::to_string(page) +
           "      │ MATTHEW  │   MARK   │   LUKE   ║";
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
std::string reference_cell(std::string_view reference) {
    if (reference.empty()) return std::string(kReferenceWidth, ' ');
    size_t colon = reference.find(':');
    if (colon == std::string_view::npos || colon > 2) throw std::logic_error("a reference without its chapter");
    std::string cell = std::string(3 - colon, ' ') + std::string(reference);
    return padded(cell, kReferenceWidth);
}

void add_entry_rows(const CatalogueEntry& e, MenuTable& table) {
    const std::vector<std::string_view> title = title_lines(e.title);
    std::vector<std::string_view> references[3];
    size_t count = title.size();
    for (int g = 0; g < 3; ++g) {
        references[g] = passages(e.references[g]);
        count = std::max(count, references[g].size());
    }
    for (size_t line = 0; line < count; ++line) {
        std::string number = line == 0 ? (e.number < 10 ? "  " : " ") + std::to_string(e.number) + ") "
                                       : std::string(kNumberWidth, ' ');
        std::string row = "║" + number + padded(line < title.size() ? title[line] : "", kTitleWidth);
        for (const auto& gospel : references)
            row += "│" + reference_cell(line < gospel.size() ? gospel[line] : std::string_view{});
        table.rows.push_back(row + "║");
        table.entry_of_row.push_back(e.number);
    }
}

}  // namespace

MenuTable menu_table(int page) {
    MenuTable table{{rule("╔", "╤", "╗"), heading(page), rule("╠", "╪", "╣")}, {0, 0, 0}};
    for (const CatalogueEntry& e : entries_on_page(page)) add_entry_rows(e, table);
    table.rows.push_back(rule("╚", "╧", "╝"));
    table.entry_of_row.push_back(0);
    return table;
}

std::vector<std::string> menu_rows(int page) { return menu_table(page).rows; }

}  // namespace app
