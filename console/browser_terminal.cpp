#include "console/browser_terminal.h"

#include <emscripten.h>

#include <algorithm>
#include <ctime>

#include "console/browser_keys.h"
#include "console/cp437.h"
#include "console/text_copy.h"
#include "console/vga_palette.h"

// The page's side (web/page.js) is reached through Module: it draws, titles, rings and
// resolves waits. Nothing of the program's rules lives there.
EM_ASYNC_JS(void, tv_js_wait, (double ms, int for_key), { await Module.tvWait(ms, for_key != 0); });
EM_JS(void, tv_js_present, (const uint8_t* cells, int row, int col, int shape, int border, const char* text), {
    Module.tvPresent(HEAPU8.subarray(cells, cells + 4000), row, col, shape, border, UTF8ToString(text));
});
EM_JS(void, tv_js_palette, (const uint8_t* rgb), { Module.tvPalette(HEAPU8.slice(rgb, rgb + 48)); });
EM_JS(void, tv_js_title, (const char* name), { Module.tvTitle(UTF8ToString(name)); });
EM_JS(void, tv_js_bell, (), { Module.tvBell(); });
EM_JS(void, tv_js_announce, (const char* text), { Module.tvAnnounce(UTF8ToString(text)); });
EM_JS(void, tv_js_ended, (int status, const char* message, const char* spoken), {
    Module.tvEnded(status, UTF8ToString(message), UTF8ToString(spoken));
});

namespace console {

namespace {

static_assert(sizeof(Screen::Grid) == 2 * Screen::rows * Screen::cols, "the page reads cells as byte pairs");

// Input waiting for the program beyond this is dropped, as a full keyboard buffer would.
constexpr size_t kInputLimit = 64 * 1024;

int64_t monotonic_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

BrowserTerminal::BrowserTerminal() {
    current_ = this;
    uint8_t rgb[48];
    for (int i = 0; i < 16; ++i) {
        rgb[3 * i] = static_cast<uint8_t>(vga_palette[i].r);
        rgb[3 * i + 1] = static_cast<uint8_t>(vga_palette[i].g);
        rgb[3 * i + 2] = static_cast<uint8_t>(vga_palette[i].b);
    }
    tv_js_palette(rgb);
}

BrowserTerminal::~BrowserTerminal() {
    if (current_ == this) current_ = nullptr;
}

void BrowserTerminal::show(Screen& screen, TermSize) {
    if (screen.take_bells() > 0) tv_js_bell();
    present();
}

void BrowserTerminal::read_keys(std::vector<Key>& out) {
    out.insert(out.end(), input_.begin(), input_.end());
    input_.clear();
}

void BrowserTerminal::wait(std::optional<int64_t> deadline_ns, bool want_input) {
    present();
    // A screen is told when it waits for a key: complete, and not again for redraws.
    if (waiting_for_key_ && announce_due_) {
        announce_due_ = false;
        tv_js_announce(spoken().c_str());
    }
    if (want_input && !input_.empty()) return;
    double ms = -1;
    if (deadline_ns) ms = std::max<int64_t>(0, *deadline_ns - monotonic_ns()) / 1e6;
    tv_js_wait(ms, waiting_for_key_ ? 1 : 0);
}

void BrowserTerminal::screen_shown(std::string_view name) {
    choices_.clear();
    unspoken_.clear();
    announce_due_ = true;
    std::string title;
    for (char c : name) title += cp437_glyph(static_cast<uint8_t>(c));
    tv_js_title(title.c_str());
}

void BrowserTerminal::offer_choice(int row, std::string_view keys) {
    choices_.push_back({row, std::string(keys)});
}

void BrowserTerminal::leave_unspoken(int row, int col, std::string_view text) {
    for (Unspoken& u : unspoken_)
        if (u.row == row && u.col == col) {
            u.text = text;
            return;
        }
    unspoken_.push_back({row, col, std::string(text)});
}

void BrowserTerminal::push_input(const std::vector<Key>& keys) {
    if (keys.empty()) return;
    size_t room = kInputLimit - std::min(kInputLimit, input_.size());
    input_.insert(input_.end(), keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(std::min(room, keys.size())));
    if (attention_) attention_->store(true);
}

bool BrowserTerminal::key(const BrowserKey& k) {
    if (browser_shortcut(k)) return false;
    std::vector<Key> keys = whole_keys(terminal_bytes(k));
    if (keys.empty() || !console_) return false;
    for (Key key : keys)
        if (!console_->takes_key(key)) return false;
    push_input(keys);
    return true;
}

bool BrowserTerminal::paste(std::string_view text) {
    std::vector<Key> keys = whole_keys(paste_bytes(text));
    push_input(keys);
    return !keys.empty();
}

bool BrowserTerminal::choose(int row) {
    // Only an untouched line entry takes a choice, so a click never adds to typing.
    if (!screen_ || !waiting_for_key_ || screen_->entry_cursor == EntryCursor::none || !screen_->entry_empty ||
        !input_.empty())
        return false;
    for (const Choice& c : choices_)
        if (c.row == row) {
            push_input(whole_keys(c.keys));
            return true;
        }
    return false;
}

void BrowserTerminal::present() {
    if (!screen_) return;
    const Screen& s = *screen_;
    // Shape: 0 hidden, 1 underline, 2 the insert-mode half block.
    int shape = s.entry_cursor == EntryCursor::half_block ? 2
                : s.entry_cursor == EntryCursor::underline || s.cursor_visible() ? 1
                                                                                 : 0;
    int col = std::min(s.col(), Screen::cols);
    int cursor = ((shape * 32 + s.border()) * 32 + s.row()) * 128 + col;
    if (s.version() == shown_version_ && cursor == shown_cursor_) return;
    shown_version_ = s.version();
    shown_cursor_ = cursor;
    std::string text;
    for (int row = 1; row <= Screen::rows; ++row) {
        if (row > 1) text += '\n';
        text += text_copy_row(s, row);
    }
    tv_js_present(reinterpret_cast<const uint8_t*>(s.cells().data()), s.row(), col, shape, s.border(), text.c_str());
}

void BrowserTerminal::ended(int status, std::string_view message) {
    present();
    // The last screen (the exit screen, say) never waited for a key: it is told now.
    std::string told = announce_due_ ? spoken() : std::string();
    announce_due_ = false;
    tv_js_ended(status, std::string(message).c_str(), told.c_str());
}

}  // namespace console

// Entry points for the page. The page calls them synchronously, so they must never wait.
// Keys come with the event's four modifier flags as they are: the page packs nothing, so
// it cannot disagree with this side on what a bit means.
namespace {

console::BrowserKey browser_key(const char* key, const char* code, int shift, int ctrl, int alt, int meta) {
    return console::BrowserKey{key, code, shift != 0, ctrl != 0, alt != 0, meta != 0};
}

}  // namespace

extern "C" {

// Types the key and gives 1 when it means something to the program now, so that the page
// keeps the browser's own action for it from happening; 0 leaves the key to the browser.
EMSCRIPTEN_KEEPALIVE int tv_key(const char* key, const char* code, int shift, int ctrl, int alt, int meta) {
    auto* t = console::BrowserTerminal::current();
    return t && t->key(browser_key(key, code, shift, ctrl, alt, meta)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tv_paste(const char* text) {
    auto* t = console::BrowserTerminal::current();
    return t && t->paste(text) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int tv_choose(int row) {
    auto* t = console::BrowserTerminal::current();
    return t && t->choose(row) ? 1 : 0;
}

}
