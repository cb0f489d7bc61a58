#include "console/line_entry.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "console/error.h"

namespace console {

namespace {

constexpr size_t max_entry = 255;

enum class Act : uint8_t {
    ignore,
    put,
    enter,
    rubout,
    del,
    erase_all,
    erase_rest,
    left,
    right,
    home,
    end,
    word_left,
    word_right,
    toggle_insert,
    tab,
    stop_insert,  // Ctrl+J: nothing but leaving insert mode
    bell,
    brk,
};

// Character codes 0-31 as typed; 32-255 are all put as characters.
constexpr std::array<Act, 32> kControlActs{
    Act::ignore,        // 0
    Act::put,           // 1  Ctrl+A
    Act::word_left,     // 2  Ctrl+B
    Act::brk,           // 3  Ctrl+C
    Act::put,           // 4  Ctrl+D
    Act::erase_rest,    // 5  Ctrl+E
    Act::word_right,    // 6  Ctrl+F
    Act::bell,          // 7  Ctrl+G
    Act::rubout,        // 8  Backspace
    Act::tab,           // 9  Tab
    Act::stop_insert,   // 10 Ctrl+J
    Act::home,          // 11 Ctrl+K
    Act::bell,          // 12 Ctrl+L
    Act::enter,         // 13 Enter
    Act::end,           // 14 Ctrl+N
    Act::put,           // 15 Ctrl+O
    Act::put,           // 16 Ctrl+P
    Act::put,           // 17 Ctrl+Q
    Act::toggle_insert, // 18 Ctrl+R
    Act::put,           // 19 Ctrl+S
    Act::ignore,        // 20 Ctrl+T: no label line here
    Act::erase_all,     // 21 Ctrl+U
    Act::put,           // 22 Ctrl+V
    Act::put,           // 23 Ctrl+W
    Act::put,           // 24 Ctrl+X
    Act::put,           // 25 Ctrl+Y
    Act::put,           // 26 Ctrl+Z
    Act::erase_all,     // 27 Esc
    Act::right,         // 28 Ctrl+backslash
    Act::left,          // 29 Ctrl+]
    Act::bell,          // 30 Ctrl+^
    Act::bell,          // 31 Ctrl+_
};

struct ScanRange {
    uint8_t first, last;
    Act act;
};

// Extended keys by scan code; any scan code not listed is dropped silently.
constexpr ScanRange kScanActs[] = {
    {scan::home, scan::home, Act::home},
    {scan::end, scan::end, Act::end},
    {scan::left, scan::left, Act::left},
    {scan::right, scan::right, Act::right},
    {scan::insert, scan::insert, Act::toggle_insert},
    {scan::del, scan::del, Act::del},
    {scan::ctrl_left, scan::ctrl_left, Act::word_left},
    {scan::ctrl_right, scan::ctrl_right, Act::word_right},
    {scan::ctrl_end, scan::ctrl_end, Act::erase_rest},
    {scan::up, scan::up, Act::bell},
    {scan::down, scan::down, Act::bell},
    {scan::page_up, scan::page_up, Act::bell},
    {scan::page_down, scan::page_down, Act::bell},
    {scan::ctrl_home, scan::ctrl_home, Act::bell},
    {scan::ctrl_page_up, scan::ctrl_page_up, Act::bell},
    {scan::ctrl_page_down, scan::ctrl_page_down, Act::bell},
    {scan::ctrl_prtsc, scan::ctrl_prtsc, Act::bell},
    {scan::shift_tab, scan::shift_tab, Act::bell},
    {scan::ctrl_2, scan::ctrl_2, Act::bell},
    {16, 25, Act::bell},                        // Alt+Q .. Alt+P
    {30, 38, Act::bell},                        // Alt+A .. Alt+L
    {44, 50, Act::bell},                        // Alt+Z .. Alt+M
    {scan::alt_1, 131, Act::bell},              // Alt with the digit row, minus, equals
    {scan::shift_f1, 113, Act::bell},           // Shift, Ctrl, Alt with F1-F10
    {scan::shift_f11, 140, Act::bell},          // Shift, Ctrl, Alt with F11, F12
    {scan::f1, scan::f10, Act::ignore},         // plain function keys: no bell
    {scan::f11, scan::f12, Act::ignore},
};

Act act_of(Key k) {
    if (!k.extended) return k.value < kControlActs.size() ? kControlActs[k.value] : Act::put;
    for (const ScanRange& r : kScanActs)
        if (k.value >= r.first && k.value <= r.last) return r.act;
    return Act::ignore;
}

bool ends_insert(Act a) {
    switch (a) {
        case Act::enter:
        case Act::erase_all:
        case Act::erase_rest:
        case Act::left:
        case Act::right:
        case Act::home:
        case Act::end:
        case Act::word_left:
        case Act::word_right:
        case Act::stop_insert:
        case Act::brk:
            return true;
        default:
            return false;
    }
}

bool is_word_char(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The value of an entry, or nothing when it must be typed again.
std::optional<std::string> value_of(std::string_view text) {
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos) return std::string{};
    if (text[i] == '"') {
        size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return std::string{text.substr(i + 1)};
        if (text.find_first_not_of(' ', close + 1) != std::string_view::npos) return std::nullopt;
        return std::string{text.substr(i + 1, close - i - 1)};
    }
    if (text.find(',', i) != std::string_view::npos) return std::nullopt;
    size_t last = text.find_last_not_of(' ');
    return std::string{text.substr(i, last - i + 1)};
}

void write_chars(Screen& screen, std::string_view text) {
    for (char c : text) screen.put_char(static_cast<uint8_t>(c));
}

void set_entry_cursor(Screen& screen, EntryCursor shape) {
    screen.entry_cursor = shape;
    screen.touch();  // a shape change alone must reach the terminal
}

// The entry cursor is the entry's own: gone however the entry ends.
struct EntryCursorReset {
    Screen& screen;
    ~EntryCursorReset() { set_entry_cursor(screen, EntryCursor::none); }
};

struct Loc {
    int row, col;  // col 81: just after a text that fills its last row
};

// One line being typed. The text runs from the entry start over row ends like
// written characters do; the rows it has reached are kept in order, because a
// scroll moves rows 1-24 but never row 25, so they need not be consecutive.
class Editor {
public:
    Editor(Screen& screen, LineEntryHost& host)
        : screen_(screen), host_(host), start_col_(screen.col()), rows_{screen.row()} {}

    // Edits until Enter; leaves the cursor on the row of the editing position.
    std::string run() {
        seat(pos_);
        for (;;) {
            screen_.entry_empty = text_.empty();
            set_entry_cursor(screen_, insert_ ? EntryCursor::half_block : EntryCursor::underline);
            Key key = host_.wait_key();
            Act act = act_of(key);
            if (ends_insert(act)) insert_ = false;
            if (act == Act::enter) return text_;
            if (act == Act::put)
                put(key.value);
            else
                apply(act);
        }
    }

private:
    // Ctrl+C: the process ends after the break sequence.
    [[noreturn]] void break_out() {
        set_entry_cursor(screen_, EntryCursor::none);
        pos_ = text_.size();
        seat(pos_);
        if (loc(pos_).col > Screen::cols) screen_.line_end();  // as the next character would
        host_.discard_typeahead();
        write_chars(screen_, "*Break*");
        host_.close_all_files();
        screen_.line_end();
        write_chars(screen_, "Hit any key to return to system");
        host_.short_pause();
        host_.discard_typeahead();
        host_.wait_key();
        screen_.line_end();
        throw ProgramExit{0};
    }

    void apply(Act act) {
        size_t len = text_.size();
        switch (act) {
            case Act::rubout:
                if (pos_ > 0) erase(--pos_, 1);
                else if (len > 0) erase(0, 1);
                break;
            case Act::del:
                if (pos_ < len) erase(pos_, 1);
                break;
            case Act::erase_all:
                pos_ = 0;
                erase(0, len);
                break;
            case Act::erase_rest:
                erase(pos_, len - pos_);
                break;
            case Act::left:
                if (pos_ > 0) seat(--pos_);
                break;
            case Act::right:
                if (pos_ < len) seat(++pos_);
                else put(' ');
                break;
            case Act::home:
                seat(pos_ = 0);
                break;
            case Act::end:
                seat(pos_ = len);
                break;
            case Act::word_left:
                while (pos_ > 0 && !is_word_char(text_[pos_ - 1])) --pos_;
                while (pos_ > 0 && is_word_char(text_[pos_ - 1])) --pos_;
                seat(pos_);
                break;
            case Act::word_right:
                while (pos_ < len && is_word_char(text_[pos_])) ++pos_;
                while (pos_ < len && !is_word_char(text_[pos_])) ++pos_;
                seat(pos_);
                break;
            case Act::toggle_insert:
                insert_ = !insert_;
                break;
            case Act::tab:
                for (size_t n = 8 - pos_ % 8; n > 0 && put(' '); --n) {
                }
                break;
            case Act::bell:
                ring();
                break;
            case Act::brk:
                break_out();
            case Act::put:
            case Act::enter:
            case Act::stop_insert:
            case Act::ignore:
                break;
        }
    }

    // Puts one character at the editing position; false (and the bell) when the text is full.
    bool put(uint8_t c) {
        bool grows = insert_ || pos_ == text_.size();
        if (grows && text_.size() >= max_entry) {
            ring();
            return false;
        }
        if (insert_) text_.insert(pos_, 1, static_cast<char>(c));
        else if (pos_ < text_.size()) text_[pos_] = static_cast<char>(c);
        else text_.push_back(static_cast<char>(c));
        size_t from = pos_++;
        redraw(from);
        return true;
    }

    void erase(size_t at, size_t n) {
        if (n == 0) return;
        text_.erase(at, n);
        redraw(at);
    }

    void ring() {
        screen_.ring_bell();
        screen_.touch();
    }

    Loc loc(size_t i) const {
        size_t linear = static_cast<size_t>(start_col_ - 1) + i;
        size_t seg = linear / Screen::cols;
        int col = static_cast<int>(linear % Screen::cols) + 1;
        if (seg < rows_.size()) return {rows_[seg], col};
        return {rows_.back(), Screen::cols + 1};
    }

    // Gives the text rows enough for len characters; a new row comes by a line end
    // from the last one, which scrolls rows 1-24 when that row is 24 or 25.
    void reserve_rows(size_t len) {
        size_t needed = len == 0 ? 1 : (static_cast<size_t>(start_col_ - 1) + len - 1) / Screen::cols + 1;
        while (rows_.size() < needed) {
            int last = rows_.back();
            if (last >= Screen::scroll_rows) {
                screen_.move_cursor(Screen::scroll_rows, 1);
                screen_.line_end();
                for (int& r : rows_)
                    if (r <= Screen::scroll_rows) --r;
                rows_.push_back(Screen::scroll_rows);
            } else {
                rows_.push_back(last + 1);
            }
        }
    }

    // Cells are stored directly so that no typed code can act as a control code.
    void redraw(size_t from) {
        reserve_rows(text_.size());
        uint8_t attr = screen_.attr();
        for (size_t i = from; i < std::max(text_.size(), shown_); ++i) {
            Loc at = loc(i);
            uint8_t ch = i < text_.size() ? static_cast<uint8_t>(text_[i]) : ' ';
            screen_.poke(at.row, at.col, Cell{ch, attr});
        }
        shown_ = text_.size();
        screen_.touch();
        seat(pos_);
    }

    // The screen cursor at an editing position; one past a full last row shows in column 80.
    void seat(size_t i) {
        Loc at = loc(i);
        screen_.move_cursor(at.row, std::min(at.col, Screen::cols));
    }

    Screen& screen_;
    LineEntryHost& host_;
    int start_col_;
    std::vector<int> rows_;
    std::string text_;
    size_t pos_ = 0;
    size_t shown_ = 0;
    bool insert_ = false;
};

}  // namespace

bool line_entry_acts_on(Key k) {
    const Act a = act_of(k);
    return a != Act::ignore && a != Act::bell;
}

std::string enter_line(Screen& screen, LineEntryHost& host, std::string_view prompt) {
    EntryCursorReset reset{screen};
    for (;;) {
        write_chars(screen, prompt);
        if (screen.col() > Screen::cols) screen.line_end();
        Editor editor(screen, host);
        std::string text = editor.run();
        screen.line_end();
        if (std::optional<std::string> value = value_of(text)) return *value;
        screen.line_end();
        write_chars(screen, "Redo from start");
        screen.line_end();
    }
}

}  // namespace console
