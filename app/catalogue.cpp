/*
 * Holds the story catalogue as constant tables and answers lookups by entry number or by menu
 * page. Entries are stored in number order, so a number turns into an index by subtracting one,
 * and a menu page is a contiguous slice of the same table. A compile-time check guards that
 * ordering. The lookups return references and spans into static storage, so callers may keep them
 * for the whole run and must not expect copies.
 */
#include "app/catalogue.h"

#include <stdexcept>

#include "app/data_files.h"

namespace app {

namespace {

// Short names for the data files, taken by position from data_file_names. Reordering that array
// would quietly point entries at the wrong file, and the static_assert below would not notice.
constexpr std::string_view zu1 = data_file_names[0], zu11 = data_file_names[1], zu20 = data_file_names[2],
                           zu31 = data_file_names[3];

// Page, first entry, last entry. Ranges must ascend and touch, because menu_page_of takes the
// first range whose last is large enough. They are independent of the data files: page 1 ends at
// entry 15, inside the ZU11.DAT group.
constexpr MenuPageRange kPages[] = {{1, 1, 15}, {2, 16, 30}, {3, 31, 39}};

// The menu titles keep their old spellings ("Abesnt"); the window titles differ for ten entries.
constexpr CatalogueEntry kCatalogue[] = {
    {1, zu1, "Q1:", "Lamp Under the Basket", " Lamp Under a Basket ", {"5:14-16", "4:21,22", "8:16,17; 11:33-36"}},
    {2, zu1, "Q2:", "A Wise Man Builds on Rock and A Foolish Man Builds on Sand",
     " A Wise Man Builds on Rock, Foolish Man on Sand ", {"7:24-27", "", "6:47-49"}},
    {3, zu1, "Q3:", "Unshrunk (New) Cloth on an Old Garment", " Unshrunk Cloth on an Old Garment ",
     {"9:16", "2:21", "5:36"}},
    {4, zu1, "Q4:", "New Wine in Old Wineskins", " New Wine in Old Wineskins ", {"9:17", "2:22", "5:37,38"}},
    {5, zu1, "Q5:", "The Sower", " The Sower ", {"13:3-23", "4:2-20", "8:4-15"}},
    {6, zu1, "Q6:", "The Tares (Weeds)", " The Tares (Weeds) ", {"13:24-30", "", ""}},
    {7, zu1, "Q7:", "The Mustard Seed", " The Mustard Seed ", {"13:31,32", "4:30-32", "13:18,19"}},
    {8, zu1, "Q8:", "The Leaven", " The Leaven ", {"13:33", "", "13:20,21"}},
    {9, zu1, "Q9:", "The Hidden Treasure", " The Hidden Treasure ", {"13:44", "", ""}},
    {10, zu1, "Q10:", "The Pearl of Great Value", " The Pearl of Great Price ", {"13:45,46", "", ""}},
    {11, zu11, "Q11:", "The Dragnet", " The Dragnet ", {"13:47-50", "", ""}},
    {12, zu11, "Q12:", "The Lost Sheep", " The Lost Sheep ", {"18:12-14", "", "15:3-7"}},
    {13, zu11, "Q13:", "The Unforgiving Slave", " The Unforgiving Servant ", {"18:23-35", "", ""}},
    {14, zu11, "Q14:", "The Workers in the Vineyard", " The Workers in the Vineyard ", {"20:1-16", "", ""}},
    {15, zu11, "Q15:", "The Two Sons", " The Two Sons ", {"21:28-32", "", ""}},
    {16, zu11, "Q16:", "The Wicked Vinedressers", " The Wicked Vinedressers ", {"21:33-45", "12:1-12", "20:9-19"}},
    {17, zu11, "Q17:", "The Wedding Feast", " The Wedding Feast ", {"22:2-14", "", ""}},
    {18, zu11, "Q18:", "The Fig Tree", " The Fig Tree ", {"24:32-44", "13:28-32", "21:29-33"}},
    {19, zu11, "Q19:", "The Wise and Foolish Virgins", " The Wise and Foolish Virgins ", {"25:1-13", "", ""}},
    {20, zu20, "Q20:", "The Talents", " The Talents ", {"25:14-30", "", ""}},
    {21, zu20, "Q21:", "The Growing Seed", " The Growing Seed ", {"", "4:26-29", ""}},
    {22, zu20, "Q22:", "The Abesnt Householder", " The Absent Householder ", {"", "13:33-37", ""}},
    {23, zu20, "Q23:", "The Creditor and Two Debtors", " The Creditor and Two Debtors ", {"", "", "7:41-43"}},
    {24, zu20, "Q24:", "The Good Samaritan", " The Good Samaritan ", {"", "", "10:30-37"}},
    {25, zu20, "Q25:", "A Friend in Need", " The Friend in Need ", {"", "", "11:5-13"}},
    {26, zu20, "Q26:", "The Rich Fool", " The Rich Fool ", {"", "", "12:16-21"}},
    {27, zu20, "Q27:", "The Faithful and The Evil Servant", " The Faithful Servant and the Evil Servant ",
     {"", "", "12:35-40"}},
    {28, zu20, "Q28:", "The Faithful and Wise Steward", " Faithful and Wise Steward ", {"", "", "12:42-48"}},
    {29, zu20, "Q29:", "The Barren Fig Tree", " The Barren Fig Tree ", {"", "", "13:6-9"}},
    {30, zu20, "Q30:", "The Great Supper", " The Great Supper ", {"", "", "14:16-24"}},
    {31, zu31, "Q31:", "Building a Tower and a King Making War", " Building a Tower and a King Making War ",
     {"", "", "14:25-35"}},
    {32, zu31, "Q32:", "The Lost Coin", " The Lost Coin ", {"", "", "15:8-10"}},
    {33, zu31, "Q33:", "The Lost Son", " The Lost Son ", {"", "", "15:11-32"}},
    {34, zu31, "Q34:", "The Unjust Steward", " The Unjust Steward ", {"", "", "16:1-13"}},
    {35, zu31, "Q35:", "The Rich Man and Lazarus", " The Rich Man and Lazarus ", {"", "", "16:19-31"}},
    {36, zu31, "Q36:", "Unprofitable Servants", " Unprofitable Servants ", {"", "", "17:7-10"}},
    {37, zu31, "Q37:", "The Persistent Widow", " The Persistent Widow ", {"", "", "18:1-8"}},
    {38, zu31, "Q38:", "The Pharisee and the Tax collector", " The Pharisee and the Tax  Collector ",
     {"", "", "18:9-14"}},
    {39, zu31, "Q39:", "The Minas (Pounds)", " The Minas (Pounds) ", {"", "", "19:11-27"}},
};

// Evaluated by the compiler, so a misnumbered or missing entry stops the build instead of showing
// the wrong story.
constexpr bool numbered_in_order() {
    for (size_t i = 0; i < std::size(kCatalogue); ++i)
        if (kCatalogue[i].number != static_cast<int>(i) + 1) return false;
    // Compares just the two outer ends with the table, so the inner page boundaries have to be
    // kept touching by hand.
    return kPages[0].first == 1 && std::end(kPages)[-1].last == static_cast<int>(std::size(kCatalogue));
}
static_assert(numbered_in_order(), "the catalogue is indexed by entry number");

}  // namespace

std::span<const MenuPageRange> menu_pages() { return kPages; }

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

const CatalogueEntry& catalogue_entry(int number) {
    // Tested before the cast below, since 0 would otherwise become index -1 and wrap to a huge
    // size_t.
    if (number < 1 || number > static_cast<int>(std::size(kCatalogue)))
        throw std::out_of_range("no catalogue entry with that number");
    return kCatalogue[static_cast<size_t>(number - 1)];
}

// Compares with the upper ends alone, which gives the clamping: 16 fails against 15 and passes
// against 30, giving page 2, while 0 or a negative number already passes on page 1.
int menu_page_of(int selection) {
    for (const MenuPageRange& p : kPages)
        if (selection <= p.last) return p.page;
    // Reached for selections above the last range, such as 40, which gives page 3.
    return std::end(kPages)[-1].page;
}

// Turns the inclusive range into an offset and a count: page 2, with 16 to 30, becomes offset 15
// and count 15, that is indexes 15 to 29.
std::span<const CatalogueEntry> entries_on_page(int page) {
    for (const MenuPageRange& p : kPages)
        if (p.page == page)
            return std::span(kCatalogue).subspan(static_cast<size_t>(p.first - 1), static_cast<size_t>(p.last - p.first + 1));
    throw std::out_of_range("no menu page with that number");
}

}  // namespace app
