// Line entry on any stream of key values, started anywhere on the screen in any colours.
//
// The first five input bytes choose the colours, the starting place and the prompt's
// length; the rest is key value text: a byte 0 and a scan code is an extended key, any
// other byte a character. The entry ends when the keys run out; Ctrl+C ends it by ProgramExit.
// Checked besides the sanitizers: the cursor and colours stay in range, the value is
// never longer than a line can be, and the entry cursor is gone however the entry ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/error.h"
#include "console/line_entry.h"
#include "console/screen.h"

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

struct OutOfKeys {};

class Keys : public console::LineEntryHost {
public:
    Keys(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

    console::Key wait_key() override {
        if (p_ == end_) throw OutOfKeys{};
        uint8_t b = *p_++;
        if (b != 0) return console::char_key(b);
        if (p_ == end_) throw OutOfKeys{};
        return console::ext_key(*p_++);
    }
    void discard_typeahead() override {}
    void short_pause() override {}
    void close_all_files() override { ++closed; }
    int closed = 0;

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

void check_screen(const console::Screen& s) {
    check(s.row() >= 1 && s.row() <= console::Screen::rows, "cursor row out of range");
    check(s.col() >= 1 && s.col() <= console::Screen::cols + 1, "cursor column out of range");
    check(s.fg() >= 0 && s.fg() <= 31 && s.bg() >= 0 && s.bg() <= 15, "colours out of range");
    check(s.entry_cursor == console::EntryCursor::none, "entry cursor left on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    console::Screen screen;
    screen.set_colors(data[0] % 32, data[1] % 16);
    screen.move_cursor(data[2] % console::Screen::rows + 1, data[3] % console::Screen::cols + 1);
    // A prompt that leaves the cursor anywhere, wrap pending included.
    std::string prompt(data[4] % 100, '?');
    Keys keys(data + 5, size - 5);
    try {
        for (;;) {
            std::string value = console::enter_line(screen, keys, prompt);
            check(value.size() <= 255, "value longer than a line");
            check_screen(screen);
        }
    } catch (const OutOfKeys&) {
    } catch (const console::ProgramExit& e) {
        check(e.status == 0, "Ctrl+C ended with a status other than 0");
        check(keys.closed == 1, "Ctrl+C did not close the files once");
    }
    check_screen(screen);
    return 0;
}
