#include "console/renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/terminal_kind.h"
#include "console/window.h"

namespace console {
namespace {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What each PC colour must look like.
constexpr Rgb vga[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// The reference terminal's palette in ANSI order: black, red, green, yellow (brown),
// blue, magenta, cyan, white, then the bright ones.
constexpr Rgb ansi_palette[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};
// Default colours unlike any grid colour, so a cell left in them stands out.
constexpr Rgb default_fg{0x12, 0x34, 0x56};
constexpr Rgb default_bg{0x65, 0x43, 0x21};

uint32_t decode_utf8(std::string_view s) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i])); };
    if (s.empty()) return 0;
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// libvterm as the terminal the renderer's bytes go to.
class RefTerm {
public:
    RefTerm(int rows, int cols) : vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        screen_ = vterm_obtain_screen(vt_);
        state_ = vterm_obtain_state(vt_);
        static const VTermScreenCallbacks callbacks = {
            nullptr,
            nullptr,
            nullptr,
            &RefTerm::on_prop,
            &RefTerm::on_bell,
            nullptr,
            &RefTerm::on_pushline,
            nullptr,
        };
        vterm_screen_set_callbacks(screen_, &callbacks, this);
        vterm_screen_reset(screen_, 1);
        for (int i = 0; i < 16; ++i) {
            VTermColor c;
            vterm_color_rgb(&c, ansi_palette[i].r, ansi_palette[i].g, ansi_palette[i].b);
            vterm_state_set_palette_color(state_, i, &c);
        }
        VTermColor fg, bg;
        vterm_color_rgb(&fg, default_fg.r, default_fg.g, default_fg.b);
        vterm_color_rgb(&bg, default_bg.r, default_bg.g, default_bg.b);
        vterm_state_set_default_colors(state_, &fg, &bg);
        vterm_screen_reset(screen_, 1);
        titles = bells = scrolled = 0;
    }
    ~RefTerm() { vterm_free(vt_); }
    RefTerm(const RefTerm&) = delete;
    RefTerm& operator=(const RefTerm&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    void resize(int rows, int cols) { vterm_set_size(vt_, rows, cols); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    Rgb rgb(VTermColor c) const {
        vterm_screen_convert_color_to_rgb(screen_, &c);
        return {c.rgb.red, c.rgb.green, c.rgb.blue};
    }
    std::pair<int, int> cursor() const {
        VTermPos pos;
        vterm_state_get_cursorpos(state_, &pos);
        return {pos.row + 1, pos.col + 1};
    }
    std::string row_text(int row, int cols) const {
        std::string text;
        for (int c = 1; c <= cols; ++c) {
            uint32_t ch = cell(row, c).chars[0];
            text += ch == 0 ? ' ' : static_cast<char>(ch);
        }
        return text;
    }

    int titles = 0, bells = 0, scrolled = 0;
    bool cursor_visible = true;
    bool cursor_blink = true;
    int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;

private:
    static int on_prop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<RefTerm*>(user);
        if (prop == VTERM_PROP_TITLE || prop == VTERM_PROP_ICONNAME) ++self->titles;
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = val->boolean;
        if (prop == VTERM_PROP_CURSORBLINK) self->cursor_blink = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape = val->number;
        return 1;
    }
    static int on_bell(void* user) {
        ++static_cast<RefTerm*>(user)->bells;
        return 1;
    }
    static int on_pushline(int, const VTermScreenCell*, void* user) {
        ++static_cast<RefTerm*>(user)->scrolled;
        return 1;
    }

    VTerm* vt_;
    VTermScreen* screen_;
    VTermState* state_;
};

// Every grid cell shows its glyph in its colours; reports the first difference. Of a
// blank only the background can be seen, and its foreground under a visible cursor. Its
// blink too, unless the terminal blinks glyphs alone (blinking_blanks).
::testing::AssertionResult shows_grid(const RefTerm& term, const Screen& screen, bool blinking_blanks = false) {
    const bool cursor_shown = screen.entry_cursor != EntryCursor::none || screen.cursor_visible();
    for (int r = 1; r <= Screen::rows; ++r) {
        for (int c = 1; c <= Screen::cols; ++c) {
            const Cell want = screen.cell(r, c);
            const VTermScreenCell got = term.cell(r, c);
            uint32_t glyph = decode_utf8(cp437_glyph(want.ch));
            uint32_t shown = got.chars[0] == 0 ? ' ' : got.chars[0];
            Rgb fg = term.rgb(got.fg), bg = term.rgb(got.bg);
            bool blink = got.attrs.blink;
            const bool blank = glyph == ' ';
            const bool under_cursor = cursor_shown && r == screen.row() && c == std::min(screen.col(), Screen::cols);
            const bool fg_wrong = !(fg == vga[want.attr & 15]) && (!blank || under_cursor);
            // A blank never blinks: rxvt-unicode shows that as a bright background, and blanks in
            // one colour must look alike however they went out.
            const bool blink_wrong = blank ? blink && !blinking_blanks : blink != ((want.attr & 128) != 0);
            // An erased cell holds no character at all.
            const bool one_char = got.chars[0] == 0 || got.chars[1] == 0;
            if (shown != glyph || !one_char || got.width != 1 || fg_wrong || !(bg == vga[(want.attr >> 4) & 7]) ||
                blink_wrong || got.attrs.bold) {
                std::ostringstream msg;
                msg << "cell " << r << "," << c << " code " << int(want.ch) << " attr " << int(want.attr)
                    << ": shows U+" << std::hex << shown << " fg " << fg.r << "," << fg.g << "," << fg.b
                    << " bg " << bg.r << "," << bg.g << "," << bg.b << std::dec << " blink " << blink
                    << " bold " << got.attrs.bold;
                return ::testing::AssertionFailure() << msg.str();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

std::string_view cursor_at(int row, int col, std::string& buf) {
    buf = "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
    return buf;
}

// A grid that uses every code and many colour pairs.
Screen patterned_screen() {
    Screen s;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c) {
            int i = (r - 1) * Screen::cols + (c - 1);
            s.poke(r, c, Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7 + r) % 256)});
        }
    return s;
}

constexpr TermSize grid_size{25, 80};

// The profile for a terminal of that TERM (none: unset) that says nothing of itself, as
// the program decides it, without the tricks each test turns on for itself.
TerminalProfile with_term(const char* term) {
    TerminalFacts facts;
    facts.term = term ? term : "";
    facts.utf8 = true;
    TerminalProfile profile = profile_for(facts);
    profile.repeat = TerminalProfile::Repeat::none;
    profile.wraps = false;
    profile.column_edits = false;
    return profile;
}

TerminalProfile with_colours(bool truecolor) {
    TerminalProfile profile;
    profile.truecolor = truecolor;
    return profile;
}

// A terminal with back-colour-erase, and one without: erased cells take the default colours.
constexpr const char* erasing_term = "xterm-256color";
constexpr const char* plain_term = "screen";

// Sequences whose result depends on what the terminal fills erased or inserted cells with:
// EL, ED, ECH, ICH.
bool uses_erasing(std::string_view bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
        if (end == std::string_view::npos) break;
        if (std::string_view("KJX@").find(bytes[end]) != std::string_view::npos) return true;
    }
    return false;
}

// Where a scrolling region is set (CSI top ; bottom r), or npos.
size_t region_start(std::string_view bytes, size_t from) {
    for (size_t i = bytes.find("\x1b[", from); i != std::string_view::npos; i = bytes.find("\x1b[", i + 1)) {
        const size_t end = bytes.find_first_not_of("0123456789;", i + 2);
        if (end != std::string_view::npos && end > i + 2 && bytes[end] == 'r' &&
            bytes.substr(i + 2, end - i - 2).find(';') != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

// Feeds the bytes as a terminal without back-colour-erase takes them: the rows a scroll
// brings in are blank in the default colours, whatever the pen.
void feed_without_bce(RefTerm& term, std::string_view bytes) {
    size_t at = 0;
    for (size_t start; (start = region_start(bytes, at)) != std::string_view::npos;) {
        const size_t end = bytes.find("\x1b[r", start);
        ASSERT_NE(end, std::string_view::npos);
        term.feed(bytes.substr(at, start - at));
        term.feed("\x1b" "7\x1b[49m");  // the pen saved, then the default background
        term.feed(bytes.substr(start, end + 3 - start));
        term.feed("\x1b" "8\x1b[H");  // the pen back; resetting the region homes the cursor
        at = end + 3;
    }
    term.feed(bytes.substr(at));
}

// Feeds the bytes as a terminal takes them that fills with its default colours what
// back-colour-erase would fill with the pen's background: the cells that inserting or
// deleting characters or columns opens (konsole), or the rows a scroll brings in (kitty).
void feed_filling_default(RefTerm& term, std::string_view bytes, bool inserted, bool scrolled_in) {
    size_t at = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b') continue;
        size_t end = i + 2;  // past the sequence
        bool fills_inserted = false, fills_scrolled_in = bytes[i + 1] == 'D' || bytes[i + 1] == 'M';
        if (bytes[i + 1] == '[') {
            end = bytes.find_first_not_of("0123456789'", i + 2);
            if (end == std::string_view::npos) break;
            const std::string_view final_bytes = bytes.substr(end - (bytes[end - 1] == '\'' ? 1 : 0), bytes[end - 1] == '\'' ? 2 : 1);
            fills_inserted = final_bytes == "@" || final_bytes == "P" || final_bytes == "'}" || final_bytes == "'~";
            fills_scrolled_in = final_bytes == "M" || final_bytes == "L";  // DL, IL
            ++end;
        }
        if (!(inserted && fills_inserted) && !(scrolled_in && fills_scrolled_in)) continue;
        term.feed(bytes.substr(at, i - at));
        term.feed("\x1b" "7\x1b[49m");  // DECSC keeps the pen and the cursor
        term.feed(bytes.substr(i, end - i));
        term.feed("\x1b" "8");
        at = end;
        i = end - 1;
    }
    term.feed(bytes.substr(at));
}

// REP: CSI, a count, b.
bool uses_repeat(std::string_view bytes) {
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] != '\x1b' || bytes[i + 1] != '[') continue;
        size_t end = bytes.find_first_not_of("0123456789;?", i + 2);
        if (end != std::string_view::npos && bytes[end] == 'b') return true;
    }
    return false;
}

TEST(Renderer, FirstFrameShowsTheWholeGridInSynchronizedOutput) {
    for (bool truecolor : {false, true}) {
        SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
        Screen screen = patterned_screen();
        Renderer renderer(with_colours(truecolor));
        RefTerm term(25, 80);
        term.feed(renderer.start_sequence());
        std::string bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);

        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_TRUE(bytes.starts_with("\x1b[?2026h"));
        EXPECT_TRUE(bytes.ends_with("\x1b[?2026l"));
        // Nothing scrolled although the bottom-right cell of an exactly 25 x 80 terminal
        // was written and rows are ended by CR and LF.
        EXPECT_EQ(term.scrolled, 0);
        EXPECT_FALSE(term.cursor_visible);
        // 24-bit colours only when asked for, never bold.
        EXPECT_EQ(bytes.find("38;2;") != std::string::npos, truecolor);
        EXPECT_EQ(bytes.find("48;2;") != std::string::npos, truecolor);
        VTermScreenCell cell = term.cell(3, 3);
        EXPECT_EQ(VTERM_COLOR_IS_INDEXED(&cell.fg), !truecolor);
    }
}

TEST(Renderer, AllColourPairsAndBlink) {
    for (bool truecolor : {false, true}) {
        SCOPED_TRACE(truecolor ? "truecolor" : "16 colours");
        Screen screen;
        for (int a = 0; a < 256; ++a) screen.poke(1 + a / 80, 1 + a % 80, Cell{'A', static_cast<uint8_t>(a)});
        // And every attribute after every other one, so each SGR change is exercised.
        for (int i = 0; i < 1600; ++i)
            screen.poke(5 + i / 80, 1 + i % 80, Cell{'x', static_cast<uint8_t>((i * 157) % 256)});
        Renderer renderer(with_colours(truecolor));
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        EXPECT_TRUE(shows_grid(term, screen));
    }
}

TEST(Renderer, ControlCodesInTheGridNeverAct) {
    const uint8_t dangerous[] = {0x1B, 0x9B, 0x07, 0x0A, 0x0D, 0x08, 0x09, 0x0C, 0x00,
                                 0x7F, 0x90, 0x9D, 0x9C, 0x9F, 0x85, 0x8D, 0xFF};
    Screen screen;
    // Rows of each dangerous code, then rows of all 256 codes in order.
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c) {
            int i = (r - 1) * Screen::cols + (c - 1);
            uint8_t ch = r <= 17 ? dangerous[r - 1] : static_cast<uint8_t>(i % 256);
            // An OSC title request spelled out in cells must stay text as well.
            if (r == 5 && c <= 8) ch = static_cast<uint8_t>("\x1b]0;X\x07"[std::min(c - 1, 5)]);
            screen.poke(r, c, Cell{ch, 7});
        }
    screen.move_cursor(12, 34, 1);
    Renderer renderer;
    RefTerm term(25, 80);
    std::string bytes = renderer.frame(screen, grid_size);
    term.feed(bytes);

    EXPECT_TRUE(shows_grid(term, screen));
    EXPECT_EQ(term.titles, 0);
    EXPECT_EQ(term.bells, 0);
    EXPECT_EQ(term.scrolled, 0);
    EXPECT_EQ(term.cursor(), std::make_pair(12, 34));
    // Of the C0 controls only ESC and the renderer's own moves (CR, LF, BS) are sent; that
    // none of those was a cell's byte, the grid shown shows.
    for (unsigned char b : bytes) EXPECT_TRUE(b >= 0x20 || b == 0x1B || b == '\r' || b == '\n' || b == '\b') << int(b);
}

// Many frames of random changes, each checked against the reference terminal:
// catches wrong moves, gap rewrites, colour changes and wraps left pending, and on a
// terminal that erases in colour, wrong erases, inserts and scrolled rows.
TEST(Renderer, IncrementalFramesTrackTheGrid) {
    // Which blanks the terminal makes in the pen's colours: all of them, none (screen), all
    // but those inserting opens (konsole), all but the rows a scroll brings in (kitty).
    enum Fills { all, none, not_inserted, not_scrolled_in };
    struct Case {
        Fills fills;
        bool repeat;
        bool wraps;
        bool columns;  // it edits columns
        TermSize size;
        bool blinking_blanks = false;  // it blinks glyphs alone
    };
    const TermSize wide{30, 100};
    const char* fill_names[] = {"erasing in colour", "erasing in default colours", "inserting in default colours",
                                "scrolling in default colours"};
    for (const Case& c : {Case{all, false, false, false, grid_size}, Case{none, false, false, false, grid_size},
                          Case{all, true, false, false, grid_size}, Case{all, true, true, false, grid_size},
                          Case{all, true, true, true, grid_size}, Case{none, false, true, true, grid_size},
                          Case{all, false, true, true, wide}, Case{none, false, false, false, wide},
                          Case{not_inserted, true, true, true, grid_size}, Case{not_scrolled_in, true, true, true, grid_size},
                          Case{all, true, true, false, grid_size, true}, Case{none, false, false, false, grid_size, true}}) {
        SCOPED_TRACE(std::string(fill_names[c.fills]) + (c.repeat ? " with REP" : "") + (c.wraps ? ", wrapping" : "") +
                     (c.columns ? ", editing columns" : "") + (c.blinking_blanks ? ", blinking glyphs alone" : "") +
                     " in " + std::to_string(c.size.rows) + " x " + std::to_string(c.size.cols));
        Screen screen = patterned_screen();
        TerminalProfile options = with_term(c.fills == none ? plain_term : erasing_term);
        options.repeat = c.repeat ? TerminalProfile::Repeat::any : TerminalProfile::Repeat::none;
        options.wraps = c.wraps;
        options.blinking_blanks = c.blinking_blanks;
        options.column_edits = c.columns;
        options.insert_in_colour = c.fills != not_inserted && c.fills != none;
        options.scroll_in_colour = c.fills != not_scrolled_in && c.fills != none;
        Renderer renderer(options);
        RefTerm term(c.size.rows, c.size.cols);
        auto feed = [&](std::string_view bytes) {
            if (c.fills == none)
                feed_without_bce(term, bytes);
            else
                feed_filling_default(term, bytes, c.fills == not_inserted, c.fills == not_scrolled_in);
        };
        feed(renderer.frame(screen, c.size));
        uint32_t seed = 12345;
        auto rnd = [&](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % n);
        };
        int edited_frames = 0;
        for (int f = 0; f < 400; ++f) {
            const int edits = 1 + rnd(12);
            for (int e = 0; e < edits; ++e) {
                int row = 1 + rnd(25), col = 1 + rnd(80);
                if (rnd(4) == 0) col = 80;
                if (rnd(6) == 0) row = 25;
                Cell cell{static_cast<uint8_t>(rnd(256)), static_cast<uint8_t>(rnd(256))};
                // Short runs in one colour with small gaps between them.
                if (rnd(2) == 0) cell.attr = screen.cell(row, std::max(1, col - 1)).attr;
                for (int k = 0, len = 1 + rnd(4); k < len && col + 2 * k <= 80; ++k)
                    screen.poke(row, col + 2 * k, cell);
            }
            const uint8_t attr = static_cast<uint8_t>(rnd(256));
            switch (rnd(13)) {
                case 0: screen.move_cursor(1 + rnd(25), 1 + rnd(80), rnd(2)); break;
                case 1: screen.entry_cursor = static_cast<EntryCursor>(rnd(3)); break;
                case 2: {  // a blank box, blinking or not, as a window's inside
                    int top = 1 + rnd(25), left = 1 + rnd(80);
                    int bottom = std::min(25, top + rnd(12)), right = std::min(80, left + rnd(60));
                    for (int r = top; r <= bottom; ++r)
                        for (int c = left; c <= right; ++c) screen.poke(r, c, Cell{' ', attr});
                    break;
                }
                case 3: {  // rows moved up or down, as a list scrolls or a table shrinks
                    int n = 1 + rnd(8), top = 1 + rnd(20), bottom = std::min(25, top + n + rnd(10));
                    Screen before = screen;
                    for (int r = top; r <= bottom; ++r) {
                        int from = rnd(2) ? r + n : r - n;
                        if (from < 1 || from > 25) continue;
                        for (int c = 1; c <= 80; ++c) screen.poke(r, c, before.cell(from, c));
                    }
                    break;
                }
                case 4: {  // the end of a row moved right, as a window's right edge grows
                    int row = 1 + rnd(25), at = 1 + rnd(70), k = 1 + rnd(8);
                    Screen before = screen;
                    for (int c = at + k; c <= 80; ++c) screen.poke(row, c, before.cell(row, c - k));
                    for (int c = at; c < at + k; ++c) screen.poke(row, c, Cell{' ', attr});
                    break;
                }
                case 5:
                    screen.set_colors((attr & 15) + (attr & 128 ? 16 : 0), (attr >> 4) & 7);
                    screen.clear_screen();
                    break;
                case 6: {  // a run of one glyph, as a frame's edge, often up to the last column
                    int row = 1 + rnd(25), col = 1 + rnd(80), len = 1 + rnd(40);
                    if (rnd(2) == 0) col = std::max(1, 81 - len);
                    Cell cell{static_cast<uint8_t>(rnd(256)), attr};
                    for (int k = 0; k < len && col + k <= 80; ++k) screen.poke(row, col + k, cell);
                    break;
                }
                case 7: {  // rows widened alike, as a growing window's sides: cells out at one column, blanks in at another
                    const int top = 1 + rnd(23), bottom = std::min(25, top + 1 + rnd(8));
                    const int at = rnd(60), removed = rnd(5), into = std::min(79, at + rnd(12)),
                              added = std::min(80 - into, std::max(removed, 1) + rnd(4));
                    const Screen before = screen;
                    for (int r = top; r <= bottom; ++r)
                        for (int col = at; col < 80; ++col) {
                            const int from = col < into ? col + removed : col - added + removed;
                            const bool inserted = col >= into && col < into + added;
                            screen.poke(r, col + 1, inserted ? Cell{' ', attr} : before.cell(r, std::min(80, from + 1)));
                        }
                    break;
                }
                default: break;
            }
            std::string bytes = renderer.frame(screen, c.size);
            feed(bytes);
            ASSERT_TRUE(shows_grid(term, screen, c.blinking_blanks)) << "frame " << f;
            ASSERT_EQ(term.scrolled, 0) << "frame " << f;  // nothing pushed into the history
            // Beyond the grid every cell keeps the default colours.
            for (int r = 1; r <= c.size.rows; ++r)
                for (int col = r > Screen::rows ? 1 : Screen::cols + 1; col <= c.size.cols; ++col) {
                    const VTermScreenCell outside = term.cell(r, col);
                    ASSERT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside.bg)) << "frame " << f << " at " << r << "," << col;
                }
            if (c.fills == none) {
                ASSERT_FALSE(uses_erasing(bytes)) << "frame " << f;
            }
            // GNOME Terminal, konsole and mlterm keep what ED 2 erases in their scroll-back,
            // and mlterm what IND scrolls out of any region.
            ASSERT_EQ(bytes.find("\x1b[2J"), std::string::npos) << "frame " << f;
            ASSERT_EQ(bytes.find("\x1b" "D"), std::string::npos) << "frame " << f;
            if (!c.repeat) {
                ASSERT_FALSE(uses_repeat(bytes)) << "frame " << f;
            }
            const bool edited = bytes.find("'}") != std::string::npos;
            edited_frames += edited ? 1 : 0;
            bool shown = screen.entry_cursor != EntryCursor::none || screen.cursor_visible();
            ASSERT_EQ(term.cursor_visible, shown) << "frame " << f;
            if (shown) {
                ASSERT_EQ(term.cursor(), std::make_pair(screen.row(), screen.col())) << "frame " << f;
            }
        }
        // Columns are edited only where the terminal said it can and the grid is its width.
        const bool may_edit = c.columns && c.fills != none && c.size.cols == Screen::cols;
        EXPECT_EQ(edited_frames > 0, may_edit) << edited_frames;
    }
}

// The glyph before each REP (CSI n b) in bytes, as UTF-8, in order.
std::vector<std::string> repeated_glyphs(std::string_view bytes) {
    std::vector<std::string> glyphs;
    for (size_t i = bytes.find("\x1b["); i != std::string_view::npos; i = bytes.find("\x1b[", i + 1)) {
        const size_t end = bytes.find_first_not_of("0123456789", i + 2);
        if (end == std::string_view::npos || bytes[end] != 'b' || i == 0) continue;
        size_t start = i - 1;  // back to the glyph's first byte
        while (start > 0 && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) --start;
        glyphs.emplace_back(bytes.substr(start, i - start));
    }
    return glyphs;
}

// Runs of one glyph go out as the glyph and a repeat where the profile allows it, of ASCII
// only where it says so (what tmux repeats); what shows is the same.
TEST(Renderer, RunsOfOneGlyphAreRepeatedAsTheProfileAllows) {
    using Repeat = TerminalProfile::Repeat;
    size_t sizes[3] = {};
    for (Repeat repeat : {Repeat::none, Repeat::ascii, Repeat::any}) {
        SCOPED_TRACE(static_cast<int>(repeat));
        Screen screen;
        screen.set_colors(14, 1);
        screen.clear_screen();
        TerminalProfile options = with_term(erasing_term);
        options.repeat = repeat;
        Renderer renderer(options);
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        // Frame edges: a run up to the last column, one up to the column before it with
        // another glyph after it, a short one, and one of two cells.
        for (int c = 2; c <= 80; ++c) screen.poke(3, c, Cell{205, 0x1E});
        for (int c = 50; c <= 79; ++c) screen.poke(5, c, Cell{196, 0x1E});
        screen.poke(5, 80, Cell{180, 0x1E});
        for (int c = 10; c < 30; ++c) screen.poke(10, c, Cell{'-', 0x1F});
        screen.poke(12, 5, Cell{'x', 0x1F});
        screen.poke(12, 6, Cell{'x', 0x1F});
        screen.poke(4, 1, Cell{'A', 0x1F});
        const std::string bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        const std::vector<std::string> glyphs = repeated_glyphs(bytes);
        EXPECT_EQ(glyphs.empty(), repeat == Repeat::none);
        bool other_than_ascii = false;
        for (const std::string& g : glyphs) other_than_ascii |= g.size() != 1;
        EXPECT_EQ(other_than_ascii, repeat == Repeat::any);
        sizes[static_cast<int>(repeat)] = bytes.size();
    }
    EXPECT_LT(sizes[1], sizes[0]) << sizes[1] << " against " << sizes[0];
    EXPECT_LT(sizes[2] * 3, sizes[0]) << sizes[2] << " against " << sizes[0];
}

// Only terminals whose terminfo says they fill erased cells with the current background (bce)
// get erases.
TEST(Renderer, ErasesOnlyWhereErasedCellsTakeTheColour) {
    struct Case {
        const char* term;
        bool erases;
    };
    const Case cases[] = {{"xterm-256color", true}, {"xterm", true},  {"tmux-256color", false},
                          {"linux", true},          {"rxvt-unicode", true}, {"screen", false},
                          {"screen-256color", false}, {"vt220", false}, {"dumb", false}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "no TERM");
        Screen screen = patterned_screen();
        Renderer renderer(with_term(c.term));
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        // A new screen in other colours, mostly blank: a menu after the title.
        screen.set_colors(14, 5);
        screen.clear_screen();
        for (int row = 3; row <= 20; row += 3) {
            screen.move_cursor(row, 4);
            screen.write_text("Entry " + std::to_string(row), false);
        }
        std::string bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_EQ(uses_erasing(bytes), c.erases);
        EXPECT_EQ(bytes.size() < 600, c.erases) << bytes.size();
    }
}

// The opening of a framed window, step by step: the rows that grow and move are inserted
// into where the terminal erases in colour, scrolled on both, and every step shows right.
TEST(Renderer, ExplodingWindowShowsEveryStep) {
    size_t total[2] = {};
    for (int t = 0; t < 2; ++t) {
        const char* name = t == 0 ? erasing_term : plain_term;
        SCOPED_TRACE(name);
        Screen screen;
        screen.set_colors(1, 1);
        screen.clear_screen();
        screen.write_text("TOLVANES OF JESUS", true);
        Renderer renderer(with_term(name));
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        int step = 0;
        auto show = [&](int) {
            std::string bytes = renderer.frame(screen, grid_size);
            if (t == 0)
                term.feed(bytes);
            else
                feed_without_bce(term, bytes);
            total[t] += bytes.size();
            ASSERT_TRUE(shows_grid(term, screen)) << "step " << step;
            ASSERT_EQ(term.scrolled, 0) << "step " << step;
            ++step;
        };
        draw_framed_window(screen, WindowParams{2, 4, 79, 24, "The Sower", 4, 1, 14, 10, 0}, show);
        // A smaller window with a shadow on top of it, and a wide one closing over both.
        draw_framed_window(screen, WindowParams{20, 8, 60, 16, "", 2, 3, 15, 4, 0}, show);
        draw_framed_window(screen, WindowParams{6, 4, 75, 24, " HELP ", 2, 1, 0, 2, 0}, show);
        EXPECT_EQ(step, 13 + 7 + 12);
    }
    // Erasing and inserting save at least a sixth of the bytes (both terminals scroll).
    EXPECT_LT(total[0] * 6, total[1] * 5) << total[0] << " against " << total[1];
}

// A frame's edges in one colour round rows of text in another: the edges are drawn first,
// all of them, so the colours change a few times rather than twice a row; on an exact
// terminal and on a larger one, whose first frame sends every cell.
TEST(Renderer, EdgesOfOneColourAreDrawnTogether) {
    for (TermSize size : {grid_size, TermSize{30, 100}}) {
        SCOPED_TRACE(std::to_string(size.rows) + " x " + std::to_string(size.cols));
        Screen screen;
        screen.set_colors(4, 7);
        screen.clear_screen();
        for (int row = 2; row <= 24; ++row) {
            screen.set_colors(4, 7);
            screen.move_cursor(row, 1);
            screen.write_text("\xBA\xBA", false);
            screen.move_cursor(row, 79);
            screen.write_text("\xBA\xBA", false);
            screen.set_colors(1, 7);
            screen.move_cursor(row, 10 + row);
            screen.write_text("Text of row " + std::to_string(row), false);
        }
        Renderer renderer(with_term(erasing_term));
        RefTerm term(size.rows, size.cols);
        const std::string bytes = renderer.frame(screen, size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        size_t colour_changes = 0;
        for (size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
            const size_t end = bytes.find_first_not_of("0123456789;", at + 2);
            colour_changes += end != std::string::npos && bytes[end] == 'm' ? 1 : 0;
        }
        EXPECT_LE(colour_changes, 6u) << bytes;
    }
}

// A blank that blinks looks like one that does not, so a window opening over a blinking
// background (as the help screen's is) is sent in as few bytes as over a steady one, its
// rows pushed into place by inserting, and shows right at every step.
TEST(Renderer, BlinkingBlanksDoNotStopInserting) {
    size_t total[2] = {};
    for (int blinks = 0; blinks < 2; ++blinks) {
        Screen screen;
        screen.set_colors(blinks ? 16 : 0, 7);
        screen.clear_screen();
        Renderer renderer(with_term(erasing_term));
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        auto show = [&](int) {
            const std::string bytes = renderer.frame(screen, grid_size);
            term.feed(bytes);
            total[blinks] += bytes.size();
            ASSERT_TRUE(shows_grid(term, screen));
        };
        draw_framed_window(screen, WindowParams{6, 3, 75, 25, "[ HELP ]", 2, 1, 14, 2, 0}, show);
    }
    EXPECT_EQ(total[1], total[0]);
}

// A line end on the last row scrolls the rows above it by one. Rows that are the same once
// moved (blank ones, a table's empty cells) must not break the scroll into pieces. A wider
// terminal scrolls too, and one without back-colour-erase, whose new row is drawn in full;
// nothing beyond the grid takes a colour.
TEST(Renderer, RowsScrolledByALineEndMoveAsOneBlock) {
    struct Case {
        const char* term;
        TermSize size;
        size_t most;  // drawing the moved rows again takes over 800 bytes
    };
    const Case cases[] = {{erasing_term, grid_size, 80},
                          {erasing_term, {30, 100}, 100},
                          {plain_term, grid_size, 200},
                          {plain_term, {30, 100}, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " in " + std::to_string(c.size.rows) + " x " + std::to_string(c.size.cols));
        Screen screen;
        screen.set_colors(15, 5);
        screen.clear_screen();
        for (int row = 2; row <= 22; ++row) {
            screen.move_cursor(row, 1);
            const bool filler = row % 4 == 3;  // the same in every such row
            screen.write_text(filler ? "|" + std::string(60, ' ') + "|" : "| row " + std::to_string(row) + " of a table of entries, with its text |", false);
        }
        screen.move_cursor(25, 10);
        screen.write_text("Choose a number", false);
        Renderer renderer(with_term(c.term));
        RefTerm term(c.size.rows, c.size.cols);
        auto feed = [&](std::string_view bytes) {
            if (c.term == plain_term)
                feed_without_bce(term, bytes);
            else
                term.feed(bytes);
        };
        feed(renderer.frame(screen, c.size));
        screen.line_end();  // at row 25: rows 1 to 24 move up
        const std::string bytes = renderer.frame(screen, c.size);
        feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_EQ(term.scrolled, 0);
        EXPECT_NE(region_start(bytes, 0), std::string::npos);
        EXPECT_LT(bytes.size(), c.most) << testing::PrintToString(bytes);
        for (int r = 1; r <= Screen::rows && c.size.cols > Screen::cols; ++r) {
            const VTermScreenCell outside = term.cell(r, c.size.cols);
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&outside.bg)) << "row " << r;
        }
    }
}

// Of a blank only its background shows, so a new foreground or blink alone is not sent;
// under the cursor, which many terminals draw in the cell's foreground, it is (also while
// hidden: the cursor shows there again when the program ends).
TEST(Renderer, BlanksAreSentForWhatShows) {
    for (const char* name : {erasing_term, plain_term}) {
        SCOPED_TRACE(name);
        Screen screen;
        screen.set_colors(14, 1);
        screen.clear_screen();
        Renderer renderer(with_term(name));
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        screen.set_colors(27, 1);  // blinking light cyan on the same blue
        screen.clear_screen();
        std::string bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);
        EXPECT_LT(bytes.size(), 12u) << "only the cell at the cursor: " << testing::PrintToString(bytes);
        screen.move_cursor(10, 20, 1);
        bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_EQ(term.rgb(term.cell(10, 20).fg), vga[11]);
        EXPECT_LT(bytes.size(), 40u);
    }
}

// Under a hidden cursor only what shows is sent; the cursor shows over that cell again when
// the program ends, in its foreground on many terminals, so the finish sequence puts it right.
TEST(Renderer, TheCellUnderAHiddenCursorIsPutRightByTheFinish) {
    struct Case {
        const char* what;
        Cell at_cursor;  // on the blue background the screen was cleared in
    };
    const Case cases[] = {
        {"a blank in another foreground", Cell{' ', 0x1B}},
        {"a blinking blank", Cell{' ', 0x9B}},
        {"a glyph", Cell{'x', 0x1B}},
    };
    for (const char* name : {erasing_term, plain_term}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            Screen screen;
            screen.set_colors(14, 1);
            screen.clear_screen();
            screen.move_cursor(10, 20, 0);
            Renderer renderer(with_term(name));
            RefTerm term(25, 80);
            term.feed(renderer.start_sequence());
            term.feed(renderer.frame(screen, grid_size));
            screen.poke(10, 20, c.at_cursor);
            term.feed(renderer.frame(screen, grid_size));
            EXPECT_TRUE(shows_grid(term, screen));
            term.feed(renderer.finish_sequence(screen));
            EXPECT_TRUE(shows_grid(term, screen));
            EXPECT_EQ(term.cursor(), std::make_pair(10, 20));
            const VTermScreenCell cell = term.cell(10, 20);
            EXPECT_EQ(term.rgb(cell.fg), vga[11]);
            EXPECT_EQ(term.rgb(cell.bg), vga[1]);
            EXPECT_FALSE(cell.attrs.blink);
        }
    }
}

// A blank between changed glyphs is sent again rather than stepped over where that is
// shorter, in the pen at hand when that shows it right: any foreground does, a blinking one
// only where the terminal blinks glyphs alone (rxvt-unicode shows blink on the background).
TEST(Renderer, BlanksBetweenGlyphsGoOutInThePenAtHand) {
    struct Case {
        const char* what;
        uint8_t words, gap;  // the gap's background is the words'
        bool blinking_blanks;
        std::string_view sent;
    };
    const Case cases[] = {
        {"another foreground", 0x1E, 0x17, false, "ab cd"},
        {"blinking words, blink may show on a blank", 0x9E, 0x9E, false, "ab\x1b[Ccd"},
        {"blinking words, blink of glyphs only", 0x9E, 0x9E, true, "ab cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen;
        screen.set_colors(7, 1);
        screen.clear_screen();
        TerminalProfile profile = with_term(erasing_term);
        profile.blinking_blanks = c.blinking_blanks;
        Renderer renderer(profile);
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        for (int col = 10; col < 15; ++col) {
            const auto ch = static_cast<uint8_t>("ab cd"[col - 10]);
            screen.poke(5, col, col == 12 ? Cell{' ', c.gap} : Cell{ch, c.words});
        }
        const std::string bytes = renderer.frame(screen, grid_size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen, c.blinking_blanks));
        EXPECT_NE(bytes.find(c.sent), std::string::npos) << testing::PrintToString(bytes);
        // Never a blink on a blank where the terminal may show it.
        if (!c.blinking_blanks) {
            EXPECT_FALSE(term.cell(5, 12).attrs.blink);
        }
    }
}

// Repeated blanks take the pen the blank before them went out in, not their own: a cursor
// shown over one of them later needs its foreground sent (many terminals draw the cursor in
// it).
TEST(Renderer, RepeatedBlanksInThePenAtHandAreKnownAsSent) {
    Screen screen;
    screen.set_colors(7, 0);  // black, so that the blue blanks must be sent
    screen.clear_screen();
    TerminalProfile profile = with_term(erasing_term);
    profile.erase_in_colour = false;  // blanks are written, not erased
    profile.repeat = TerminalProfile::Repeat::any;
    Renderer renderer(profile);
    RefTerm term(25, 80);
    term.feed(renderer.frame(screen, grid_size));
    screen.poke(5, 10, Cell{'a', 0x1E});
    for (int col = 11; col <= 30; ++col) screen.poke(5, col, Cell{' ', 0x1B});
    screen.poke(5, 31, Cell{'b', 0x1E});
    std::string bytes = renderer.frame(screen, grid_size);
    term.feed(bytes);
    ASSERT_FALSE(repeated_glyphs(bytes).empty()) << "the blanks must go out as a repeat: " << bytes;
    screen.move_cursor(5, 20, 1);
    term.feed(renderer.frame(screen, grid_size));
    EXPECT_TRUE(shows_grid(term, screen));
    EXPECT_EQ(term.cursor(), std::make_pair(5, 20));
    EXPECT_EQ(term.rgb(term.cell(5, 20).fg), vga[11]);
}

// A cursor shown over an erased cell stands in the cell's foreground on many terminals, and
// many erase in their default one: the cell is written again, unless the terminal is known
// to keep the pen's foreground in what it erases.
TEST(Renderer, CursorOverAnErasedCellWritesItUnlessErasesKeepTheForeground) {
    for (const bool keeps : {false, true}) {
        SCOPED_TRACE(keeps ? "erases keep the foreground" : "erases take the default foreground");
        Screen screen = patterned_screen();
        TerminalProfile profile = with_term(erasing_term);
        profile.erase_keeps_foreground = keeps;
        Renderer renderer(profile);
        RefTerm term(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        screen.set_colors(15, 1);
        screen.move_cursor(5, 1, 0);
        screen.write_text(std::string(80, ' '), false);
        const std::string erasing = renderer.frame(screen, grid_size);
        term.feed(erasing);
        ASSERT_TRUE(uses_erasing(erasing)) << testing::PrintToString(erasing);
        screen.move_cursor(5, 40, 1);
        const std::string shown = renderer.frame(screen, grid_size);
        term.feed(shown);
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_EQ(term.rgb(term.cell(5, 40).fg), vga[15]);
        // Written again: a blank, and the move back over it.
        EXPECT_EQ(shown.find(' ') != std::string::npos && shown.find('\b') != std::string::npos, !keeps)
            << testing::PrintToString(shown);
    }
}

TEST(Renderer, SmallChangeSendsLittle) {
    Screen screen = patterned_screen();
    Renderer renderer;
    RefTerm term(25, 80);
    const std::string full = renderer.frame(screen, grid_size);
    term.feed(full);

    screen.move_cursor(10, 20);
    screen.write_text("Hello", false);
    screen.poke(20, 5, Cell{'#', 0x1F});
    std::string bytes = renderer.frame(screen, grid_size);
    term.feed(bytes);
    EXPECT_TRUE(shows_grid(term, screen));
    EXPECT_LT(bytes.size(), 80u);
    EXPECT_GT(full.size(), 4000u);
}

TEST(Renderer, SendsNothingWhenNothingChanged) {
    Screen screen = patterned_screen();
    Renderer renderer;
    EXPECT_FALSE(renderer.frame(screen, grid_size).empty());
    EXPECT_EQ(renderer.frame(screen, grid_size), "");
    screen.move_cursor(3, 3, 1);
    EXPECT_FALSE(renderer.frame(screen, grid_size).empty());
    EXPECT_EQ(renderer.frame(screen, grid_size), "");
    // A hidden cursor's moves are not worth a byte.
    screen.move_cursor(4, 4, 0);
    EXPECT_FALSE(renderer.frame(screen, grid_size).empty());
    screen.move_cursor(9, 9);
    EXPECT_EQ(renderer.frame(screen, grid_size), "");
}

TEST(Renderer, InvalidateRepaintsEverything) {
    Screen screen = patterned_screen();
    Renderer renderer;
    RefTerm term(25, 80);
    term.feed(renderer.frame(screen, grid_size));
    // Whatever ran while the program was stopped scribbled over the terminal.
    term.feed("\x1b[0m\x1b[2J\x1b[5;5Hshell prompt$ \x1b[?25h\x1b[4 q");
    renderer.invalidate();
    term.feed(renderer.frame(screen, grid_size));
    EXPECT_TRUE(shows_grid(term, screen));
    EXPECT_FALSE(term.cursor_visible);
}

TEST(Renderer, CursorVisibilityShapeAndPosition) {
    struct Case {
        const char* name;
        EntryCursor entry;
        bool visible;
        int row, col;          // the screen's cursor; column 81 is a pending wrap
        bool shown;
        int shape;
        bool blink;            // the terminal's own shape reads as a blinking block here
    };
    const Case cases[] = {
        {"hidden", EntryCursor::none, false, 5, 5, false, 0, false},
        {"visible", EntryCursor::none, true, 7, 12, true, VTERM_PROP_CURSORSHAPE_BLOCK, true},
        {"underline entry", EntryCursor::underline, false, 25, 1, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
        {"half block entry", EntryCursor::half_block, true, 3, 80, true, VTERM_PROP_CURSORSHAPE_BLOCK, false},
        {"wrap pending", EntryCursor::none, true, 10, 81, true, VTERM_PROP_CURSORSHAPE_BLOCK, true},
        {"hidden again", EntryCursor::none, false, 1, 1, false, 0, false},
        {"entry at a pending wrap", EntryCursor::underline, false, 25, 81, true, VTERM_PROP_CURSORSHAPE_UNDERLINE, false},
    };
    Screen screen;
    Renderer renderer;
    RefTerm term(25, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen.move_cursor(c.row, std::min(c.col, 80), c.visible ? 1 : 0);
        if (c.col == 81) screen.put_char('>');
        screen.entry_cursor = c.entry;
        term.feed(renderer.frame(screen, grid_size));
        EXPECT_EQ(term.cursor_visible, c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(term.cursor(), std::make_pair(c.row, std::min(c.col, 80)));
        EXPECT_EQ(term.cursor_shape, c.shape);
        EXPECT_EQ(term.cursor_blink, c.blink);
    }
    // Shape and visibility go out only when they change: a move sends a CUP alone, and a
    // frame that small goes out without the synchronized-output markers.
    screen.move_cursor(2, 2);
    std::string bytes = renderer.frame(screen, grid_size);
    std::string cup;
    EXPECT_EQ(bytes, std::string(cursor_at(2, 2, cup)));
}

TEST(Renderer, BottomRightCellIsFollowedByACursorMove) {
    Screen screen;
    Renderer renderer;
    renderer.frame(screen, grid_size);
    screen.poke(25, 80, Cell{1, 7});  // the only change, with the cursor hidden
    std::string bytes = renderer.frame(screen, grid_size);
    const std::string_view glyph = cp437_glyph(1);
    size_t at = bytes.find(glyph);
    ASSERT_NE(at, std::string::npos);
    std::string_view after = std::string_view(bytes).substr(at + glyph.size());
    ASSERT_TRUE(after.starts_with("\x1b[")) << after;
    size_t end = after.find_first_not_of("0123456789;", 2);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(after[end], 'H') << after;
}

// Rows drawn to the last column run on into the next row by the terminal's own wrap, where
// it wraps and is as wide as the grid; never from the last row, which would scroll.
TEST(Renderer, FullRowsRunOnByWrapping) {
    struct Case {
        bool wraps;
        TermSize size;
        bool runs_on;
    };
    for (const Case& c : {Case{true, grid_size, true}, Case{false, grid_size, false}, Case{true, {30, 100}, false}}) {
        SCOPED_TRACE(std::string(c.wraps ? "wrapping" : "not wrapping") + " in " + std::to_string(c.size.cols));
        Screen screen;
        TerminalProfile options = with_term(erasing_term);
        options.wraps = c.wraps;
        Renderer renderer(options);
        RefTerm term(c.size.rows, c.size.cols);
        term.feed(renderer.frame(screen, c.size));
        for (int r : {3, 4, 5, 24, 25})
            for (int col = 1; col <= 80; ++col) screen.poke(r, col, Cell{static_cast<uint8_t>('a' + (col + r) % 26), 0x1F});
        const std::string bytes = renderer.frame(screen, c.size);
        term.feed(bytes);
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_EQ(term.scrolled, 0);
        // Rows 4, 5 and 25 follow a full row: reached by the wrap alone, or by CR LF.
        size_t line_ends = 0;
        for (size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at + 1)) ++line_ends;
        EXPECT_EQ(line_ends, c.runs_on ? 0u : 3u) << bytes;
    }
}

TEST(Renderer, OneBellPerFrame) {
    Screen screen;
    Renderer renderer;
    RefTerm term(25, 80);
    term.feed(renderer.frame(screen, grid_size));
    screen.ring_bell();
    screen.ring_bell();
    screen.ring_bell();
    std::string bytes = renderer.frame(screen, grid_size);
    term.feed(bytes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\a'), 1);
    EXPECT_EQ(term.bells, 1);
    EXPECT_EQ(renderer.frame(screen, grid_size), "");
}

TEST(Renderer, SmallTerminalGetsANoticeUntilItGrows) {
    struct Case {
        int rows, cols;
    };
    const Case cases[] = {{24, 80}, {25, 79}, {10, 30}, {3, 12}};
    std::string one_line;  // the notice as a wide terminal shows it
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols));
        Screen screen = patterned_screen();
        screen.move_cursor(2, 2, 1);
        screen.ring_bell();
        Renderer renderer;
        RefTerm term(c.rows, c.cols);
        const TermSize small{c.rows, c.cols};
        std::string bytes = renderer.frame(screen, small);
        term.feed(bytes);
        EXPECT_EQ(term.scrolled, 0);
        EXPECT_FALSE(term.cursor_visible);
        EXPECT_EQ(term.bells, 1);

        std::vector<std::string> lines;
        for (int r = 1; r <= c.rows; ++r) {
            std::string text = term.row_text(r, c.cols);
            size_t first = text.find_first_not_of(' ');
            if (first == std::string::npos) continue;
            size_t last = text.find_last_not_of(' ');
            // Centred, and in the terminal's own colours.
            EXPECT_LE(first, c.cols - 1 - last);
            EXPECT_GE(first + 1, c.cols - 1 - last);
            VTermScreenCell cell = term.cell(r, static_cast<int>(first) + 1);
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
            lines.push_back(text.substr(first, last - first + 1));
        }
        ASSERT_FALSE(lines.empty());
        std::string joined;
        for (const std::string& l : lines) joined += (joined.empty() ? "" : " ") + l;
        if (one_line.empty()) {
            one_line = joined;
            EXPECT_NE(one_line.find("80"), std::string::npos);
            EXPECT_NE(one_line.find("25"), std::string::npos);
        } else if (static_cast<int>(lines.size()) < c.rows) {
            EXPECT_EQ(joined, one_line);  // wrapped at word boundaries
        } else {
            EXPECT_TRUE(one_line.starts_with(joined)) << joined;  // cut to the rows there are
        }

        EXPECT_EQ(renderer.frame(screen, small), "");
        term.resize(25, 80);
        term.feed(renderer.frame(screen, grid_size));
        EXPECT_TRUE(shows_grid(term, screen));
        EXPECT_TRUE(term.cursor_visible);
        EXPECT_EQ(term.cursor(), std::make_pair(2, 2));
    }
}

TEST(Renderer, LargerTerminalKeepsDefaultColoursOutsideTheGrid) {
  for (const char* name : {erasing_term, plain_term}) {
    SCOPED_TRACE(name);
    Screen screen = patterned_screen();
    Renderer renderer(with_term(name));
    RefTerm term(30, 100);
    term.feed("junk everywhere\x1b[28;90Hmore junk");
    term.feed(renderer.start_sequence());
    term.feed(renderer.frame(screen, TermSize{30, 100}));
    EXPECT_TRUE(shows_grid(term, screen));
    auto outside_is_default = [&] {
        for (auto [r, c] : {std::pair{1, 81}, {1, 100}, {12, 85}, {26, 1}, {28, 95}, {30, 100}}) {
            VTermScreenCell cell = term.cell(r, c);
            EXPECT_TRUE(cell.chars[0] == 0 || cell.chars[0] == ' ') << r << "," << c;
            EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) << r << "," << c;
        }
    };
    outside_is_default();
    // Rows of blanks to the grid's edge, a row moved up and one moved right: the cells
    // beyond column 80 and row 25 are not touched by erasing, inserting or scrolling.
    Screen before = screen;
    screen.set_colors(15, 1);
    screen.clear_screen();
    for (int c = 1; c <= 80; ++c) {
        screen.poke(10, c, before.cell(12, c));
        if (c > 5) screen.poke(12, c, before.cell(12, c - 5));
    }
    term.feed(renderer.frame(screen, TermSize{30, 100}));
    EXPECT_TRUE(shows_grid(term, screen));
    outside_is_default();
    screen = before;
    term.feed(renderer.frame(screen, TermSize{30, 100}));
    // Any change of size repaints in full.
    term.resize(28, 90);
    std::string bytes = renderer.frame(screen, TermSize{28, 90});
    term.feed(bytes);
    EXPECT_GT(bytes.size(), 4000u);
    EXPECT_TRUE(shows_grid(term, screen));
    // After a resume, what the shell wrote beside and below the grid goes away too.
    term.feed("\x1b[0m\x1b[3;85Hjob stopped\x1b[27;1H$ fg");
    renderer.invalidate();
    term.feed(renderer.frame(screen, TermSize{28, 90}));
    EXPECT_TRUE(shows_grid(term, screen));
    EXPECT_EQ(term.row_text(3, 90).substr(80), std::string(10, ' '));
    EXPECT_EQ(term.row_text(27, 90), std::string(90, ' '));
  }
}

TEST(Renderer, FinishSequenceLeavesTheTerminalUsable) {
    Screen screen = patterned_screen();
    screen.entry_cursor = EntryCursor::underline;
    screen.move_cursor(25, 80, 0);
    screen.put_char('x');  // wrap pending: the cursor shows in column 80
    Renderer renderer;
    RefTerm term(25, 80);
    term.feed(renderer.start_sequence());
    term.feed(renderer.frame(screen, grid_size));
    term.feed(renderer.finish_sequence(screen));
    EXPECT_TRUE(shows_grid(term, screen));  // the cells stay as they are
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_EQ(term.cursor(), std::make_pair(25, 80));
    EXPECT_EQ(term.cursor_shape, VTERM_PROP_CURSORSHAPE_BLOCK);  // the terminal's own
    EXPECT_TRUE(term.cursor_blink);
    term.feed("\x1b[1;1Hz");
    VTermScreenCell cell = term.cell(1, 1);
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    EXPECT_TRUE(VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));
    EXPECT_FALSE(cell.attrs.blink);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// The Linux console would print the final byte of a DECSCUSR as text; it has its own shapes.
TEST(Renderer, TheLinuxConsoleGetsItsOwnCursorShapes) {
    const std::pair<EntryCursor, std::string_view> cases[] = {{EntryCursor::underline, "\x1b[?2c"},
                                                              {EntryCursor::half_block, "\x1b[?4c"}};
    for (auto [shape, expected] : cases) {
        Renderer renderer(with_term("linux"));
        Screen screen;
        screen.entry_cursor = shape;
        std::string bytes = renderer.frame(screen, TermSize{25, 80});
        EXPECT_NE(bytes.find(expected), std::string::npos);
        EXPECT_EQ(bytes.find(" q"), std::string::npos);
        std::string finish = renderer.finish_sequence(screen);
        EXPECT_NE(finish.find("\x1b[?0c"), std::string::npos);
        EXPECT_EQ(finish.find(" q"), std::string::npos);
    }
}

}  // namespace
}  // namespace console
