// A libvterm terminal that takes one side's bytes and says whether the screen it shows is
// the frame's: every glyph, its foreground, background and blink (of a blank only its
// background, and no blink where the terminal would show that as a bright background), and
// the cursor where the frame shows one, over the foreground the frame has there.
#pragma once

#include <string>
#include <string_view>

#include "session.h"

struct VTerm;
struct VTermScreen;

namespace bench {

class ScreenCheck {
public:
    // eight: a terminal of 8 colours, where bold makes a foreground bright. blank_blink: a
    // terminal that may show blink on a blank, as a bright background.
    ScreenCheck(int rows, int cols, bool eight, bool blank_blink = false);
    ~ScreenCheck();
    ScreenCheck(const ScreenCheck&) = delete;
    ScreenCheck& operator=(const ScreenCheck&) = delete;

    void feed(std::string_view bytes);
    // Empty when the screen is the frame's, else the first difference.
    std::string differs(const Frame& frame) const;

private:
    VTerm* vt_;
    VTermScreen* screen_;
    bool eight_;
    bool blank_blink_;
};

}  // namespace bench
