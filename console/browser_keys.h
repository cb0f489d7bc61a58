// Browser keyboard events and pastes as the bytes a terminal sends for them, so that
// they reach the program through the one key decoder, type-ahead and traps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace console {

// What a KeyboardEvent says: its key and code names and the modifiers held.
struct BrowserKey {
    std::string_view key;   // "F1", "Enter", "a", "é", ...
    std::string_view code;  // physical key: "KeyA", "Digit5", ...
    bool shift = false, ctrl = false, alt = false, meta = false;
};

// The bytes an xterm sends for the key, or empty when the key is left to the browser
// (a lone modifier, Meta combinations, Ctrl+V for its paste).
std::string terminal_bytes(const BrowserKey& key);

// The browser's own shortcuts that move focus, navigate, reload, find, print, zoom, switch
// tabs or go full screen: they stay the browser's whatever the program would make of them.
bool browser_shortcut(const BrowserKey& key);

// The keys the bytes of one whole event (a key, a paste) stand for. Nothing more of them can
// follow, so no escape timeout applies: a lone ESC is the Esc key at once.
std::vector<Key> whole_keys(std::string_view bytes);

// Pasted UTF-8 text as typing: line ends become Enter, tabs Tab, and every other
// control character is dropped, so a paste cannot type function keys or escapes.
std::string paste_bytes(std::string_view text);

}  // namespace console
