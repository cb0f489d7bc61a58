/*
 * Runs enter_line on a Screen with scripted keys and checks the returned text, the cells left on
 * the screen, the cursor and the bell count. A test fills the queue of a fake host, and the entry
 * pulls its keys from there through wait_key. The host notes the cursor state before it hands over
 * a key, so waits[i] shows the effect of the first i keys. Host calls also go into a log, which
 * lets the Ctrl+C test check their order. Host and test share one Screen, and loops over cases
 * clear it between entries.
 */
#include "console/line_entry.h"

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/error.h"

namespace console {
namespace {

// Thrown to get out of an entry that wants more keys than were scripted, since wait_key has no key
// to return and the entry would otherwise go on asking.
struct OutOfKeys {};

// Serves scripted keys. `keys` is the type-ahead; `late` are keys pressed after
// waiting began, which discarding the type-ahead does not remove.
class FakeHost : public LineEntryHost {
public:
    struct Wait {
        int row, col;
        EntryCursor cursor;
    };

    explicit FakeHost(Screen& screen) : screen_(screen) {}

    Key wait_key() override {
        // The snapshot is taken before the key is removed, so the last element of waits shows the
        // state just before Enter in an ordinary entry. Tests index waits by key position and
        // depend on this.
        waits.push_back({screen_.row(), screen_.col(), screen_.entry_cursor});
        log.push_back("wait");
        // Type-ahead goes first; late keys are reached once it is empty, whether it was used up or
        // discarded.
        std::deque<Key>& from = keys.empty() ? late : keys;
        if (from.empty()) {
            ADD_FAILURE() << "the entry asked for more keys than the script has";
            throw OutOfKeys{};
        }
        Key k = from.front();
        from.pop_front();
        return k;
    }
    void discard_typeahead() override {
        keys.clear();
        log.push_back("discard");
    }
    void short_pause() override { log.push_back("pause"); }
    void close_all_files() override { log.push_back("close"); }

    std::deque<Key> keys, late;
    std::vector<Wait> waits;
    std::vector<std::string> log;

    // Clears the scripts and the records but leaves the screen alone, which a test has to clear
    // itself.
    void reset() {
        keys.clear();
        late.clear();
        waits.clear();
        log.clear();
    }

private:
    // Not owned: the screen has to outlive the host.
    Screen& screen_;
};

constexpr Key kEnter = char_key(13);
constexpr Key kLeft = ext_key(scan::left), kRight = ext_key(scan::right), kHome = ext_key(scan::home),
              kEnd = ext_key(scan::end), kDel = ext_key(scan::del), kIns = ext_key(scan::insert);

// Builds a key script from pieces: text is typed as character keys.
struct Script {
    std::vector<Key> keys;
    // The constructors are implicit so that a braced list can mix text, single keys and nested
    // scripts, as in {"abc", kHome, "X"}, which flattens to five keys.
    Script(std::initializer_list<Script> parts) {
        for (const Script& p : parts) keys.insert(keys.end(), p.keys.begin(), p.keys.end());
    }
    Script(const char* text) {
        // The cast to uint8_t keeps characters above 127 from being sign-extended where char is
        // signed.
        for (const char* c = text; *c; ++c) keys.push_back(char_key(static_cast<uint8_t>(*c)));
    }
    Script(Key k) : keys{k} {}
    // Goes through c_str, so a zero byte inside the string would end the script there.
    Script(std::string text) : Script(text.c_str()) {}
};

// Columns count from 1 and both ends are included: from 5 to 12 gives eight characters.
std::string row_text(const Screen& s, int row, int from = 1, int to = Screen::cols) {
    std::string out;
    for (int c = from; c <= to; ++c) out.push_back(static_cast<char>(s.cell(row, c).ch));
    return out;
}

// For a blank or empty string find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
// is empty rather than an error.
std::string rtrim(std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); }

std::string trimmed_row(const Screen& s, int row) { return rtrim(row_text(s, row)); }

class LineEntryTest : public ::testing::Test {
protected:
    // Runs one entry with the keys (Enter appended) after the prompt "? " at row 1.
    std::string enter(const Script& script, std::string_view prompt = "? ") {
        // Appends to whatever is already queued. InvalidEntryIsTypedAgain relies on this to put a
        // rejected line in front of the accepted one.
        for (Key k : script.keys) host.keys.push_back(k);
        host.keys.push_back(kEnter);
        return enter_line(screen, host, prompt);
    }

    // Declared before host, so it is constructed before the host binds its reference and destroyed
    // after it.
    Screen screen;
    FakeHost host{screen};
};

struct ValueCase {
    const char* typed;
    const char* value;
};

TEST_F(LineEntryTest, ValueOfTheEntry) {
    // Blanks around an entry are dropped, while quotes keep blanks and commas inside them. An
    // opening quote without a partner takes the rest of the line, trailing blank included, and a
    // quote after other text, as in a"b, is an ordinary character.
    const ValueCase cases[] = {
        {"5", "5"},
        {"  12  ", "12"},
        {"    ", ""},
        {"", ""},
        {"\"\"", ""},
        {"\"1,2\"", "1,2"},
        {"  \" a b \"   ", " a b "},
        {"\"open, to the end ", "open, to the end "},
        {"a\"b", "a\"b"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.typed);
        screen.clear_screen();
        EXPECT_EQ(enter(c.typed), c.value);
        // The screen keeps the line as typed, quotes included. Both sides lose trailing blanks
        // because typed blanks look the same as cells never written.
        EXPECT_EQ(trimmed_row(screen, 1), rtrim(std::string("? ") + c.typed));
    }
}

TEST_F(LineEntryTest, InvalidEntryIsTypedAgain) {
    // A comma outside quotes is rejected, and so is anything but blanks after a closing quote; in
    // the third case a blank comes before the offending comma.
    for (const char* bad : {"1,2", "\"a\"x", "\"a\" ,"}) {
        SCOPED_TRACE(bad);
        screen.clear_screen();
        // A failed expectation does not stop the loop, so keys left over from one case could
        // otherwise run into the next.
        host.keys.clear();
        // The queue becomes the bad line, Enter, 7, Enter: the first Enter triggers the message
        // and the second ends the repeated entry.
        for (Key k : Script{bad, kEnter}.keys) host.keys.push_back(k);
        EXPECT_EQ(enter("7"), "7");
        EXPECT_EQ(trimmed_row(screen, 1), std::string("? ") + bad);
        EXPECT_EQ(trimmed_row(screen, 2), "");
        EXPECT_EQ(trimmed_row(screen, 3), "Redo from start");
        EXPECT_EQ(trimmed_row(screen, 4), "? 7");
        EXPECT_EQ(screen.row(), 5);
        EXPECT_EQ(screen.col(), 1);
    }
}

struct EditCase {
    const char* name;
    Script keys;
    std::string text;  // the entry as echoed after the prompt
};

TEST_F(LineEntryTest, EditingKeys) {
    const Key bs = char_key(8), esc = char_key(27), tab = char_key(9);
    // The editing position shows in where the next character lands. In "tab overwrites" the
    // position is on b, the second character; Tab blanks the second to eighth, X replaces i, the
    // ninth, and j survives. Backspace at the start removes the character at the position, so two
    // of them turn abc into c.
    const EditCase cases[] = {
        {"overwrite", {"abc", kHome, "X"}, "Xbc"},
        {"overwrite extends at the end", {"abc", kLeft, "XY"}, "abXY"},
        {"insert", {"abc", kHome, kIns, "XY"}, "XYabc"},
        {"ctrl-r toggles insert", {"abc", kHome, char_key(18), "X", char_key(18), "Y"}, "XYbc"},
        {"backspace", {"abc", kLeft, bs}, "ac"},
        {"backspace at the start", {"abc", kHome, bs, bs}, "c"},
        {"backspace in insert mode", {"abc", kLeft, kIns, bs, "X"}, "aXc"},
        {"delete", {"abc", kHome, kRight, kDel}, "ac"},
        {"delete at the end", {"abc", kDel}, "abc"},
        {"esc", {"abc", kLeft, esc, "d"}, "d"},
        {"ctrl-u", {"abc", char_key(21), "d"}, "d"},
        {"ctrl-e", {"abcd", kLeft, kLeft, char_key(5), "X"}, "abX"},
        {"ctrl-end", {"abcd", kHome, ext_key(scan::ctrl_end)}, ""},
        {"left at the start", {"abc", kHome, kLeft, "X"}, "Xbc"},
        {"ctrl-] and ctrl-backslash", {"abc", char_key(29), char_key(29), char_key(28), "X"}, "abX"},
        {"right at the end adds a blank", {"ab", kRight, "c"}, "ab c"},
        {"ctrl-backslash at the end", {"ab", char_key(28), char_key(28), "c"}, "ab  c"},
        {"ctrl-k and ctrl-n", {"abc", char_key(11), "X", char_key(14), "Y"}, "XbcY"},
        {"end", {"abc", kHome, kEnd, "d"}, "abcd"},
        {"word left", {"one two", ext_key(scan::ctrl_left), "X"}, "one Xwo"},
        {"word left twice over punctuation", {"ab;.cd", char_key(2), char_key(2), "X"}, "Xb;.cd"},
        {"word left with no word before", {"  ab", kHome, kRight, char_key(2), "X"}, "X ab"},
        {"word right", {"one; two", kHome, ext_key(scan::ctrl_right), "X"}, "one; Xwo"},
        {"word right past the last word", {"one two", kHome, char_key(6), char_key(6), "X"}, "one twoX"},
        {"tab from the start", {tab, "x"}, "        x"},
        {"tab fills to the next eighth", {"abc", tab, "x"}, "abc     x"},
        {"tab at a multiple of eight", {"abcdefgh", tab, "x"}, "abcdefgh        x"},
        {"tab overwrites", {"abcdefghij", kHome, kRight, tab, "X"}, "a       Xj"},
        {"tab inserts", {"abc", kHome, kIns, "X", tab, "Y"}, "X       Yabc"},
        {"ctrl-j does nothing", {"ab", char_key(10), "c"}, "abc"},
        {"ctrl-t does nothing", {"ab", char_key(20), "c"}, "abc"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear_screen();
        // The returned value is ignored because it loses leading blanks, which the Tab cases need
        // to see; the row on the screen keeps them.
        enter(c.keys);
        EXPECT_EQ(trimmed_row(screen, 1), rtrim("? " + c.text));
        EXPECT_EQ(screen.take_bells(), 0);
    }
}

TEST_F(LineEntryTest, RedrawBlanksWhatTheShorterTextLeft) {
    // A row of # tells a cell the entry blanked from one it never touched. After Home and Del the
    // text is bcde, and Ctrl+E on the e leaves bcd. Columns 4 and 5 must then be blank, while
    // column 6 still holds its #.
    for (int c = 1; c <= Screen::cols; ++c) screen.poke(1, c, Cell{'#', 7});
    screen.move_cursor(1, 1);
    enter({"abcde", kHome, kDel, kEnd, kLeft, char_key(5)}, "");
    EXPECT_EQ(row_text(screen, 1, 1, 6), "bcd  #");
}

TEST_F(LineEntryTest, EscErasesTheEntryFromTheScreen) {
    // Columns 70 to 80 take 11 characters and the other 9 wrap. The scroll moves the first part to
    // row 23, so Esc has to erase from the moved start and not from row 24.
    screen.move_cursor(24, 70);
    // 20 characters from column 70 reach row 24 after one scroll.
    enter({std::string(20, 'z'), char_key(27)}, "");
    EXPECT_EQ(trimmed_row(screen, 23), "");
    EXPECT_EQ(trimmed_row(screen, 24), "");
}

TEST_F(LineEntryTest, LengthLimitRingsTheBell) {
    const std::string full(255, 'a');
    struct LimitCase {
        const char* name;
        Script keys;
        std::string text;
        int bells;
    };
    // The limit is 255 characters, and a key that would lengthen the text beyond it rings. Right
    // at the end counts because it adds a blank, while overwriting keeps the length and is silent.
    // After 250 characters Tab aims for 256, gets 5 blanks in and rings; the b that follows rings
    // again, making 2.
    const LimitCase cases[] = {
        {"one more at the end", {full, "b"}, full, 1},
        {"right at the end", {full, kRight}, full, 1},
        {"overwrite inside a full text", {full, kHome, "b"}, "b" + full.substr(1), 0},
        {"insert into a full text", {full, kHome, kIns, "b"}, full, 1},
        {"tab stops at the limit", {std::string(250, 'a'), char_key(9), "b"}, std::string(250, 'a') + "     ", 2},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear_screen();
        // Discards any rings left from before, so the count below belongs to this case.
        screen.take_bells();
        // The value comes back without trailing blanks, so the Tab case returns 250 characters
        // although the text on the screen is 255 long.
        EXPECT_EQ(enter(c.keys, ""), std::string(c.text.substr(0, c.text.find_last_not_of(' ') + 1)));
        EXPECT_EQ(screen.take_bells(), c.bells);
        std::string shown;
        for (int r = 1; r <= 4; ++r) shown += row_text(screen, r);
        // Compares 256 cells, one more than the limit, to show that no extra character was drawn
        // after a full text.
        EXPECT_EQ(shown.substr(0, 256), c.text + std::string(256 - c.text.size(), ' '));
    }
}

TEST_F(LineEntryTest, WhichKeysLeaveInsertMode) {
    struct ModeCase {
        const char* name;
        Key key;
        bool stays_on;
    };
    const ModeCase cases[] = {
        {"esc", char_key(27), false},          {"ctrl-u", char_key(21), false},
        {"ctrl-end", ext_key(scan::ctrl_end), false}, {"ctrl-e", char_key(5), false},
        {"left", kLeft, false},                {"ctrl-]", char_key(29), false},
        {"right", kRight, false},              {"ctrl-backslash", char_key(28), false},
        {"home", kHome, false},                {"ctrl-k", char_key(11), false},
        {"end", kEnd, false},                  {"ctrl-n", char_key(14), false},
        {"ctrl-left", ext_key(scan::ctrl_left), false}, {"ctrl-b", char_key(2), false},
        {"ctrl-right", ext_key(scan::ctrl_right), false}, {"ctrl-f", char_key(6), false},
        {"ctrl-j", char_key(10), false},
        {"backspace", char_key(8), true},      {"delete", kDel, true},
        {"tab", char_key(9), true},            {"character", char_key('x'), true},
        {"bell key", ext_key(scan::up), true}, {"f1", ext_key(scan::f1), true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear_screen();
        // Waits pile up across entries, and the fixed indexes below need a list that starts with
        // this one.
        host.waits.clear();
        enter({"ab", kLeft, kIns, c.key});
        // Six waits: a, b, Left, Ins, the tested key and Enter. Index 4 is therefore the state
        // after Ins and index 5 the state after the tested key. The assertion stops the test
        // before a shorter list is indexed out of range.
        ASSERT_EQ(host.waits.size(), 6u);
        EXPECT_EQ(host.waits[4].cursor, EntryCursor::half_block);
        EXPECT_EQ(host.waits[5].cursor, c.stays_on ? EntryCursor::half_block : EntryCursor::underline);
        // Some of these keys ring; their bells are not what is tested here.
        screen.take_bells();
    }
}

TEST_F(LineEntryTest, CursorFollowsTheEditingPosition) {
    screen.move_cursor(5, 10);
    // Leaves the position alone and turns the normal cursor off, to check that the entry shows its
    // own cursor and afterwards restores the hidden state.
    screen.move_cursor({}, {}, 0);
    enter({"abc", kLeft, kIns, kHome}, "> ");
    ASSERT_EQ(host.waits.size(), 7u);
    // The prompt takes columns 10 and 11, so the entry starts at 12. Three characters lead to 15,
    // Left goes back to 14, Ins stays there and Home returns to 12.
    const int cols[] = {12, 13, 14, 15, 14, 14, 12};
    for (size_t i = 0; i < host.waits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(host.waits[i].row, 5);
        EXPECT_EQ(host.waits[i].col, cols[i]);
    }
    EXPECT_EQ(host.waits[0].cursor, EntryCursor::underline);
    EXPECT_EQ(host.waits[5].cursor, EntryCursor::half_block);
    EXPECT_EQ(screen.entry_cursor, EntryCursor::none);
    EXPECT_FALSE(screen.cursor_visible());

    screen.move_cursor({}, {}, 1);
    enter("x");
    EXPECT_TRUE(screen.cursor_visible());
}

TEST_F(LineEntryTest, EchoUsesTheCurrentColours) {
    screen.set_colors(14, 1);
    screen.move_cursor(3, 5);
    EXPECT_EQ(enter("ab", "Name? "), "ab");
    const uint8_t attr = attribute_of(14, 1);
    EXPECT_EQ(row_text(screen, 3, 5, 12), "Name? ab");
    // Columns 5 to 12 cover the prompt as well as the typed text, so both must use the current
    // colours.
    for (int c = 5; c <= 12; ++c) EXPECT_EQ(screen.cell(3, c).attr, attr) << c;
    EXPECT_EQ(screen.row(), 4);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(LineEntryTest, TypedControlCodesAreStoredAsGlyphs) {
    // Control codes that are neither editing keys nor bell keys count as text. The M in row 1 and
    // the final row 11 show that none of them cleared the screen or moved the entry to another
    // row.
    const std::string codes = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
    screen.move_cursor(10, 1);
    screen.poke(1, 1, Cell{'M', 7});
    EXPECT_EQ(enter(codes, ""), codes);
    EXPECT_EQ(row_text(screen, 10, 1, 11), codes);
    EXPECT_EQ(screen.cell(1, 1).ch, 'M');
    EXPECT_EQ(screen.row(), 11);
}

TEST_F(LineEntryTest, PromptEndingInColumn80StartsTheEntryOnTheNextRow) {
    // Six characters from column 75 end exactly in column 80, so the position must wrap before the
    // first key is awaited.
    screen.move_cursor(5, 75);
    EXPECT_EQ(enter("ab", "123456"), "ab");
    EXPECT_EQ(row_text(screen, 5, 75, 80), "123456");
    EXPECT_EQ(row_text(screen, 6, 1, 2), "ab");
    EXPECT_EQ(host.waits.front().row, 6);
    EXPECT_EQ(host.waits.front().col, 1);
}

// Rows 1-24 carry their number in column 1, so a scroll shows.
class ScrollingEntryTest : public LineEntryTest {
protected:
    void SetUp() override {
        // Row 1 starts as A, row 2 as B and so on, so after one scroll row 1 reads B and after two
        // it reads C.
        for (int r = 1; r <= Screen::rows; ++r) screen.poke(r, 1, Cell{static_cast<uint8_t>('A' + r - 1), 7});
    }
    uint8_t mark(int row) const { return screen.cell(row, 1).ch; }
};

TEST_F(ScrollingEntryTest, EntryInRow25) {
    screen.move_cursor(25, 61);
    enter(std::string(14, 'x'), "Entry?");
    // 14 characters fill row 25 and nothing has scrolled.
    EXPECT_EQ(row_text(screen, 25, 61, 80), "Entry?" + std::string(14, 'x'));
    // Wait 14 comes after the last x. The cursor stays on column 80 because moving on would need a
    // row below 25.
    EXPECT_EQ(host.waits[14].row, 25);
    EXPECT_EQ(host.waits[14].col, 80);
    // Enter scrolled rows 1-24 once; row 25 stays.
    EXPECT_EQ(mark(1), 'B');
    EXPECT_EQ(mark(25), 'Y');
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(ScrollingEntryTest, FifteenthCharacterOfARow25EntryGoesToRow24) {
    screen.move_cursor(25, 67);
    // Columns 67 to 80 hold the 14 x, and y and z continue on row 24. Three Lefts from behind z
    // reach the last x, which Q replaces. Enter then scrolls yz up to row 23, while row 25 stays
    // in place.
    EXPECT_EQ(enter({std::string(14, 'x'), "yz", kLeft, kLeft, kLeft, "Q"}, ""), std::string(13, 'x') + "Qyz");
    // One scroll for the 15th character, one for Enter on row 24.
    EXPECT_EQ(mark(1), 'C');
    EXPECT_EQ(row_text(screen, 25, 67, 80), std::string(13, 'x') + "Q");
    EXPECT_EQ(row_text(screen, 23, 1, 3), "yz ");
    // Left from column 1 of row 24 goes back to column 80 of row 25.
    EXPECT_EQ(host.waits[18].row, 24);
    EXPECT_EQ(host.waits[18].col, 1);
    EXPECT_EQ(host.waits[19].row, 25);
    EXPECT_EQ(host.waits[19].col, 80);
}

TEST_F(ScrollingEntryTest, ShortEntryInRow25) {
    screen.move_cursor(25, 1);
    EXPECT_EQ(enter("5", "Choice: "), "5");
    EXPECT_EQ(trimmed_row(screen, 25), "Choice: 5");
    EXPECT_EQ(mark(1), 'B');
    // The scroll made by Enter leaves row 24 blank, ready for the next output, with the entry
    // still readable in row 25.
    EXPECT_EQ(trimmed_row(screen, 24), "");
    EXPECT_EQ(screen.row(), 24);
    EXPECT_EQ(screen.col(), 1);
}

TEST_F(ScrollingEntryTest, EntryStartMovesUpWithTheScroll) {
    screen.move_cursor(24, 71);
    // The ten a's fill columns 71 to 80 and b needs another row, so the text scrolls up by one. S
    // lands on the first a only if the remembered start moved up as well.
    enter({std::string(10, 'a'), "b", kHome, "S"}, "");
    EXPECT_EQ(row_text(screen, 23, 71, 80), "S" + std::string(9, 'a'));
    EXPECT_EQ(row_text(screen, 24, 1, 1), "b");
    // Home: the start, now one row up.
    EXPECT_EQ(host.waits[12].row, 23);
    EXPECT_EQ(host.waits[12].col, 71);
    // Enter from the editing position's row (23) moves to row 24 without a second scroll.
    EXPECT_EQ(mark(1), 'B');
    EXPECT_EQ(screen.row(), 24);
}

TEST_F(ScrollingEntryTest, RowsAlreadyReachedAreNotScrolledAgain) {
    // Two columns are left in row 25, so the third character continues on row 24. After Esc the
    // retyped z goes to that row again, which has already been made free.
    screen.move_cursor(25, 79);
    enter({"abc", char_key(27), "xyz"}, "");
    EXPECT_EQ(row_text(screen, 25, 79, 80), "xy");
    EXPECT_EQ(row_text(screen, 23, 1, 2), "z ");
    // One scroll for the third character, none for the retyped one, one for Enter.
    EXPECT_EQ(mark(1), 'C');
}

TEST_F(LineEntryTest, BellKeysRingAndChangeNothing) {
    const Key bell_keys[] = {
        ext_key(scan::up),        ext_key(scan::down),       ext_key(scan::page_up),
        ext_key(scan::page_down), ext_key(scan::ctrl_home),  ext_key(scan::ctrl_page_up),
        ext_key(scan::ctrl_page_down), ext_key(scan::ctrl_prtsc), ext_key(scan::shift_tab),
        ext_key(scan::ctrl_2),    char_key(7),               char_key(12),
        char_key(30),             char_key(31),              ext_key(16),  // Alt+Q
        ext_key(50),              ext_key(scan::alt_1),      ext_key(131),
        ext_key(scan::shift_f1),  ext_key(scan::ctrl_f1),    ext_key(113),
        ext_key(scan::shift_f11), ext_key(140),
    };
    for (Key k : bell_keys) {
        SCOPED_TRACE(static_cast<int>(k.value));
        screen.clear_screen();
        // A marker away from the entry, to catch a key that clears the screen or scrolls it
        // instead of just ringing.
        screen.poke(10, 1, Cell{'M', 7});
        host.waits.clear();
        EXPECT_EQ(enter({"ab", kLeft, k}), "ab");
        EXPECT_EQ(screen.take_bells(), 1);
        EXPECT_EQ(screen.cell(10, 1).ch, 'M');
        // The prompt takes columns 1 and 2, so b is in column 4. Left put the cursor there, and
        // the tested key must not move it.
        EXPECT_EQ(host.waits.back().col, 4);
    }
}

TEST_F(LineEntryTest, SilentKeysDoNothing) {
    const Key silent[] = {ext_key(scan::f1), ext_key(scan::f10), ext_key(scan::f11), ext_key(scan::f12),
                          ext_key(141) /* Ctrl+Up */, ext_key(1), ext_key(200)};
    for (Key k : silent) {
        SCOPED_TRACE(static_cast<int>(k.value));
        screen.clear_screen();
        host.waits.clear();
        EXPECT_EQ(enter({"ab", kLeft, k}), "ab");
        EXPECT_EQ(screen.take_bells(), 0);
        // Without a bell to check, the unchanged text and cursor column show that the key was
        // ignored.
        EXPECT_EQ(host.waits.back().col, 4);
    }
}

struct BreakCase {
    const char* name;
    int col;           // where the entry starts in row 10
    const char* typed;
    int break_row, break_col;
};

TEST_F(LineEntryTest, CtrlCEndsTheProcess) {
    // The message follows the end of the text, not the cursor, which Left has moved back. Text
    // ending in column 80 pushes it to column 1 of the next row.
    const BreakCase cases[] = {
        {"mid-row", 1, "ab", 10, 3},
        {"text ending in column 80", 79, "ab", 11, 1},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        screen.clear_screen();
        screen.move_cursor(10, c.col);
        host.reset();
        // The q is type-ahead behind Ctrl+C and has to be thrown away. The z counts as pressed
        // later, so it survives the discards and answers the final wait.
        for (Key k : Script{c.typed, kLeft, kIns, char_key(3), "q"}.keys) host.keys.push_back(k);
        host.late.push_back(char_key('z'));
        // Starts at a value the test does not expect, so an entry that returns without throwing
        // ProgramExit fails the check below.
        int status = -1;
        try {
            enter_line(screen, host, "");
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(row_text(screen, c.break_row, c.break_col, c.break_col + 6), "*Break*");
        EXPECT_EQ(trimmed_row(screen, c.break_row + 1), "Hit any key to return to system");
        EXPECT_EQ(row_text(screen, 10, c.col, c.col + 1), c.typed);
        EXPECT_EQ(screen.row(), c.break_row + 2);
        EXPECT_EQ(screen.col(), 1);
        // The second discard comes after the pause and right before the wait, so a key typed up to
        // then cannot dismiss the message.
        const std::vector<std::string> after_break = {"discard", "close", "pause", "discard", "wait"};
        // The log also holds the waits of the entry itself, so just its last five items are
        // compared; the assertion keeps end() - 5 inside the vector.
        ASSERT_GE(host.log.size(), after_break.size());
        EXPECT_EQ(std::vector<std::string>(host.log.end() - 5, host.log.end()), after_break);
        // The any-key wait shows the normal cursor and took the key typed after it began.
        EXPECT_EQ(host.waits.back().cursor, EntryCursor::none);
        EXPECT_TRUE(host.keys.empty());
        EXPECT_TRUE(host.late.empty());
        // The entry cursor must be reset on this path too, although an exception leaves the entry
        // with insert mode on.
        EXPECT_EQ(screen.entry_cursor, EntryCursor::none);
    }
}

}  // namespace
}  // namespace console
