// A terminal that does not decode UTF-8 gets one printable byte a cell, frames and shades
// in its own line-drawing set, and no byte it could take for a control.
#include <gtest/gtest.h>
#include <vterm.h>

#include <sstream>
#include <string>
#include <string_view>

#include "console/ascii_glyphs.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/terminal_kind.h"
#include "support/case_name.h"

namespace console {
namespace {

// libvterm with UTF-8 decoding off, as such a terminal.
class NarrowTerm {
public:
    NarrowTerm() : vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 0);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~NarrowTerm() { vterm_free(vt_); }
    NarrowTerm(const NarrowTerm&) = delete;
    NarrowTerm& operator=(const NarrowTerm&) = delete;

    void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
    uint32_t glyph(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c.chars[0] == 0 ? ' ' : c.chars[0];
    }

private:
    VTerm* vt_;
    VTermScreen* screen_;
};

// What the VT100 line-drawing set shows for each name (libvterm draws no block for '0').
uint32_t line_glyph(char name) {
    switch (name) {
        case 'q': return 0x2500;
        case 'x': return 0x2502;
        case 'l': return 0x250C;
        case 'k': return 0x2510;
        case 'm': return 0x2514;
        case 'j': return 0x2518;
        case 't': return 0x251C;
        case 'u': return 0x2524;
        case 'v': return 0x2534;
        case 'w': return 0x252C;
        case 'n': return 0x253C;
        case 'a': return 0x2592;
        default: return static_cast<uint32_t>(name);
    }
}

TerminalProfile narrow_options(const char* term, const char* sty = "") {
    TerminalFacts f;
    f.term = term;
    f.sty = sty;
    f.utf8 = false;
    return profile_for(f);
}

// Every cell shows its ASCII look-alike, or its line piece where the set has that piece.
::testing::AssertionResult shows_narrow(const NarrowTerm& term, const Screen& screen, const TerminalProfile& o) {
    for (int r = 1; r <= Screen::rows; ++r)
        for (int c = 1; c <= Screen::cols; ++c) {
            const uint8_t code = screen.cell(r, c).ch;
            const char name = cp437_line_drawing(code);
            bool in_set = false;
            for (size_t i = 0; name && i + 1 < o.acsc.size(); i += 2) in_set = in_set || o.acsc[i] == name;
            const uint32_t want = in_set ? line_glyph(name) : static_cast<uint32_t>(cp437_ascii(code));
            if (term.glyph(r, c) != want) {
                std::ostringstream msg;
                msg << "cell " << r << "," << c << " code " << int(code) << " shows U+" << std::hex << term.glyph(r, c)
                    << ", not U+" << want;
                return ::testing::AssertionFailure() << msg.str();
            }
        }
    return ::testing::AssertionSuccess();
}

// Only 7-bit bytes, and of the controls only ESC, the bell, the moves (CR, LF, BS), and
// the shifts where the terminal's own strings use them.
::testing::AssertionResult only_meant_bytes(std::string_view bytes, const TerminalProfile& o) {
    const bool shifts = o.smacs == "\x0e";
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool move = b == '\r' || b == '\n' || b == '\b';
        const bool ok = (b >= 0x20 && b < 0x7F) || b == 0x1B || b == 0x07 || move || (shifts && (b == 0x0E || b == 0x0F));
        if (!ok) return ::testing::AssertionFailure() << "byte " << int(b) << " at " << i;
    }
    return ::testing::AssertionSuccess();
}

struct TermCase {
    const char* term;
    const char* sty;
    bool has_lines;  // the terminal's set has frames
};

class NarrowRender : public ::testing::TestWithParam<TermCase> {};

TEST_P(NarrowRender, EveryCodeShowsAsItsAsciiOrLinePieceThroughManyFrames) {
    const TermCase& c = GetParam();
    const TerminalProfile o = narrow_options(c.term, c.sty);
    EXPECT_EQ(!o.acsc.empty() && !o.smacs.empty(), c.has_lines);
    Screen screen;
    for (int r = 1; r <= Screen::rows; ++r)
        for (int col = 1; col <= Screen::cols; ++col) {
            const int i = (r - 1) * Screen::cols + (col - 1);
            screen.poke(r, col, Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7 + r) % 256)});
        }
    Renderer renderer(o);
    NarrowTerm term;
    std::string bytes = renderer.start_sequence() + renderer.frame(screen, TermSize{25, 80});
    term.feed(bytes);
    ASSERT_TRUE(shows_narrow(term, screen, o));
    ASSERT_TRUE(only_meant_bytes(bytes, o));

    // Changes of a few cells at a time, line pieces beside letters in one colour, so that
    // the set is switched in the middle of rows and across the cells a move skips.
    uint32_t seed = 99;
    auto rnd = [&](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % n);
    };
    const uint8_t mixed[] = {0xCD, 'a', 0xBA, 0x82, 0xB1, ' ', 0xC9, 0x01, 0xDB, '_', ' ', ' ', ' ', ' '};
    for (int f = 0; f < 200; ++f) {
        // Mostly a few cells; sometimes most of a row, which is worth trying several ways.
        const int row = 1 + rnd(25), col = 1 + rnd(20), n = rnd(3) ? 1 + rnd(10) : 20 + rnd(40);
        for (int k = 0; k < n; ++k)
            screen.poke(row, col + k, Cell{mixed[rnd(sizeof mixed)], static_cast<uint8_t>(rnd(2) ? 0x1F : 0x17)});
        bytes = renderer.frame(screen, TermSize{25, 80});
        term.feed(bytes);
        ASSERT_TRUE(shows_narrow(term, screen, o)) << "frame " << f;
        ASSERT_TRUE(only_meant_bytes(bytes, o)) << "frame " << f;
    }

    // After a frame that ends in the line set, the shell gets its own characters back.
    screen.poke(25, 80, Cell{0xCD, 0x17});
    term.feed(renderer.frame(screen, TermSize{25, 80}));
    const std::string finish = renderer.finish_sequence(screen);
    EXPECT_TRUE(only_meant_bytes(finish, o));
    term.feed(finish);
    term.feed("\x1b[1;1Hq");
    EXPECT_EQ(term.glyph(1, 1), static_cast<uint32_t>('q'));
}

TEST_P(NarrowRender, TheSizeNoticeIsInOrdinaryCharacters) {
    const TerminalProfile o = narrow_options(GetParam().term, GetParam().sty);
    Screen screen;
    screen.poke(25, 80, Cell{0xCD, 0x17});  // the frame ends in the line set
    Renderer renderer(o);
    NarrowTerm term;
    term.feed(renderer.start_sequence() + renderer.frame(screen, TermSize{25, 80}));
    const std::string notice = renderer.frame(screen, TermSize{24, 80});
    EXPECT_TRUE(only_meant_bytes(notice, o));
    term.feed(notice);
    std::string shown;
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) shown += static_cast<char>(term.glyph(r, c) < 0x80 ? term.glyph(r, c) : '?');
    EXPECT_NE(shown.find("needs a terminal of at least 80 columns"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, NarrowRender,
                         ::testing::Values(TermCase{"xterm-256color", "", true}, TermCase{"xterm-256color", "1.x", true},
                                           TermCase{"vt100", "", true}, TermCase{"linux", "", true},
                                           TermCase{"dumb", "", false}),
                         [](const auto& info) {
                             return sim::case_name(info.param.term) + (*info.param.sty ? "_in_screen" : "");
                         });

}  // namespace
}  // namespace console
