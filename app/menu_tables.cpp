/*
 * Holds the three menu tables as finished UTF-8 text and hands one out by page number; nothing is
 * built or checked at run time. A row's 80 characters are 45 for the entry, three columns of 10
 * and five rules. A rule takes three bytes in UTF-8, so an entry row is 90 bytes long and size()
 * is not its width on the screen. app/menu_rows.cpp builds the same layout from the catalogue, so
 * a change of text or width here does not reach the rows made there.
 */
#include "app/menu_tables.h"

namespace app {

namespace {
// Each row is exactly 80 characters, written at column 1 from row 3 down.
constexpr std::string_view kPage1[] = {
    "╔═════════════════════════════════════════════╤══════════╤══════════╤══════════╗",
    "║   TOLVANES of JESUS CHRIST      Page 1      │ MATTHEW  │   MARK   │   LUKE   ║",
    "╠═════════════════════════════════════════════╪══════════╪══════════╪══════════╣",
    "║  1) Lamp Under the Basket                   │  5:14-16 │  4:21,22 │  8:16,17 ║",
    "║                                             │          │          │ 11:33-36 ║",
    "║  2) A Wise Man Builds on Rock and A Foolish │  7:24-27 │          │  6:47-49 ║",
    "║     Man Builds on Sand                      │          │          │          ║",
    "║  3) Unshrunk (New) Cloth on an Old Garment  │  9:16    │  2:21    │  5:36    ║",
    "║  4) New Wine in Old Wineskins               │  9:17    │  2:22    │  5:37,38 ║",
    "║  5) The Sower                               │ 13:3-23  │  4:2-20  │  8:4-15  ║",
    "║  6) The Tares (Weeds)                       │ 13:24-30 │          │          ║",
    "║  7) The Mustard Seed                        │ 13:31,32 │  4:30-32 │ 13:18,19 ║",
    "║  8) The Leaven                              │ 13:33    │          │ 13:20,21 ║",
    "║  9) The Hidden Treasure                     │ 13:44    │          │          ║",
    "║ 10) The Pearl of Great Value                │ 13:45,46 │          │          ║",
    "║ 11) The Dragnet                             │ 13:47-50 │          │          ║",
    "║ 12) The Lost Sheep                          │ 18:12-14 │          │ 15:3-7   ║",
    "║ 13) The Unforgiving Slave                   │ 18:23-35 │          │          ║",
    "║ 14) The Workers in the Vineyard             │ 20:1-16  │          │          ║",
    "║ 15) The Two Sons                            │ 21:28-32 │          │          ║",
    "╚═════════════════════════════════════════════╧══════════╧══════════╧══════════╝",
};
// Fifteen entries of one row each, with three rows of frame and heading above and one of frame
// below, make 19 rows, which from row 3 end at row 21. On page 1 entries 1 and 2 take two rows
// each, but here the index follows from the number: entry n is at index n - 13, so entry 16 is at
// index 3, on row 6.
constexpr std::string_view kPage2[] = {
    "╔═════════════════════════════════════════════╤══════════╤══════════╤══════════╗",
    "║   TOLVANES of JESUS CHRIST      Page 2      │ MATTHEW  │   MARK   │   LUKE   ║",
    "╠═════════════════════════════════════════════╪══════════╪══════════╪══════════╣",
    "║ 16) The Wicked Vinedressers                 │ 21:33-45 │ 12:1-12  │ 20:9-19  ║",
    "║ 17) The Wedding Feast                       │ 22:2-14  │          │          ║",
    "║ 18) The Fig Tree                            │ 24:32-44 │ 13:28-32 │ 21:29-33 ║",
    "║ 19) The Wise and Foolish Virgins            │ 25:1-13  │          │          ║",
    "║ 20) The Talents                             │ 25:14-30 │          │          ║",
    "║ 21) The Growing Seed                        │          │  4:26-29 │          ║",
    "║ 22) The Abesnt Householder                  │          │ 13:33-37 │          ║",
    "║ 23) The Creditor and Two Debtors            │          │          │  7:41-43 ║",
    "║ 24) The Good Samaritan                      │          │          │ 10:30-37 ║",
    "║ 25) A Friend in Need                        │          │          │ 11:5-13  ║",
    "║ 26) The Rich Fool                           │          │          │ 12:16-21 ║",
    "║ 27) The Faithful and The Evil Servant       │          │          │ 12:35-40 ║",
    "║ 28) The Faithful and Wise Steward           │          │          │ 12:42-48 ║",
    "║ 29) The Barren Fig Tree                     │          │          │ 13:6-9   ║",
    "║ 30) The Great Supper                        │          │          │ 14:16-24 ║",
    "╚═════════════════════════════════════════════╧══════════╧══════════╧══════════╝",
};
// Nine entries and the four other rows make 13, which from row 3 end at row 15. These passages are
// in Luke alone; the empty columns still carry their ten blanks, as the rules line up only while
// the rows share the same widths.
constexpr std::string_view kPage3[] = {
    "╔═════════════════════════════════════════════╤══════════╤══════════╤══════════╗",
    "║   TOLVANES of JESUS CHRIST      Page 3      │ MATTHEW  │   MARK   │   LUKE   ║",
    "╠═════════════════════════════════════════════╪══════════╪══════════╪══════════╣",
    "║ 31) Building a Tower and a King Making War  │          │          │ 14:25-35 ║",
    "║ 32) The Lost Coin                           │          │          │ 15:8-10  ║",
    "║ 33) The Lost Son                            │          │          │ 15:11-32 ║",
    "║ 34) The Unjust Steward                      │          │          │ 16:1-13  ║",
    "║ 35) The Rich Man and Lazarus                │          │          │ 16:19-31 ║",
    "║ 36) Unprofitable Servants                   │          │          │ 17:7-10  ║",
    "║ 37) The Persistent Widow                    │          │          │ 18:1-8   ║",
    "║ 38) The Pharisee and the Tax collector      │          │          │ 18:9-14  ║",
    "║ 39) The Minas (Pounds)                      │          │          │ 19:11-27 ║",
    "╚═════════════════════════════════════════════╧══════════╧══════════╧══════════╝",
};
}  // namespace

// The span points into the constant arrays above, so it stays valid for the whole run and the
// caller frees nothing. Its length differs by page, 21, 19 and 13 rows, so a loop must take the
// count from the span.
std::span<const std::string_view> menu_table_rows(int page) {
    switch (page) {
        case 1: return kPage1;
        case 2: return kPage2;
        // Page 3 and any number other than 1 and 2 end here, so 0 or 4 also gives page 3's rows
        // rather than an error. A further page needs its own case above this one.
        default: return kPage3;
    }
}

}  // namespace app
