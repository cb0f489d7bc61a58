#include "app/catalogue.h"

#include <array>
#include <stdexcept>

namespace app {

namespace {
// The window titles differ from the menu rows for ten entries; both are kept as they are.
constexpr std::array<CatalogueEntry, 39> kCatalogue{{
    {1, 1, "Q1:", " Lamp Under a Basket "},
    {2, 1, "Q2:", " A Wise Man Builds on Rock, Foolish Man on Sand "},
    {3, 1, "Q3:", " Unshrunk Cloth on an Old Garment "},
    {4, 1, "Q4:", " New Wine in Old Wineskins "},
    {5, 1, "Q5:", " The Sower "},
    {6, 1, "Q6:", " The Tares (Weeds) "},
    {7, 1, "Q7:", " The Mustard Seed "},
    {8, 1, "Q8:", " The Leaven "},
    {9, 1, "Q9:", " The Hidden Treasure "},
    {10, 1, "Q10:", " The Pearl of Great Price "},
    {11, 1, "Q11:", " The Dragnet "},
    {12, 1, "Q12:", " The Lost Sheep "},
    {13, 1, "Q13:", " The Unforgiving Servant "},
    {14, 1, "Q14:", " The Workers in the Vineyard "},
    {15, 1, "Q15:", " The Two Sons "},
    {16, 2, "Q16:", " The Wicked Vinedressers "},
    {17, 2, "Q17:", " The Wedding Feast "},
    {18, 2, "Q18:", " The Fig Tree "},
    {19, 2, "Q19:", " The Wise and Foolish Virgins "},
    {20, 2, "Q20:", " The Talents "},
    {21, 2, "Q21:", " The Growing Seed "},
    {22, 2, "Q22:", " The Absent Householder "},
    {23, 2, "Q23:", " The Creditor and Two Debtors "},
    {24, 2, "Q24:", " The Good Samaritan "},
    {25, 2, "Q25:", " The Friend in Need "},
    {26, 2, "Q26:", " The Rich Fool "},
    {27, 2, "Q27:", " The Faithful Servant and the Evil Servant "},
    {28, 2, "Q28:", " Faithful and Wise Steward "},
    {29, 2, "Q29:", " The Barren Fig Tree "},
    {30, 2, "Q30:", " The Great Supper "},
    {31, 3, "Q31:", " Building a Tower and a King Making War "},
    {32, 3, "Q32:", " The Lost Coin "},
    {33, 3, "Q33:", " The Lost Son "},
    {34, 3, "Q34:", " The Unjust Steward "},
    {35, 3, "Q35:", " The Rich Man and Lazarus "},
    {36, 3, "Q36:", " Unprofitable Servants "},
    {37, 3, "Q37:", " The Persistent Widow "},
    {38, 3, "Q38:", " The Pharisee and the Tax  Collector "},
    {39, 3, "Q39:", " The Minas (Pounds) "},
}};
}  // namespace

std::span<const CatalogueEntry> catalogue() { return kCatalogue; }

const CatalogueEntry& catalogue_entry(int number) {
    if (number < 1 || number > 39) throw std::out_of_range("no catalogue entry with that number");
    return kCatalogue[static_cast<size_t>(number - 1)];
}

}  // namespace app
