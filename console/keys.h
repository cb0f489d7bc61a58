// Turns the bytes a terminal sends into keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace console {

class KeyDecoder {
public:
    // How long a lone ESC (or an unfinished sequence) waits for its next byte. It counts
    // from the latest byte, so a sequence that arrives slowly, a byte at a time over a slow
    // line, still holds together as long as no gap between its bytes is this long.
    // This is the timeout of a local terminal; over a link that was measured, the owner
    // sets one that follows the link.
    static constexpr int64_t esc_timeout_ns = 35'000'000;
    void set_escape_timeout(int64_t ns) { timeout_ns_ = ns; }
    int64_t escape_timeout() const { return timeout_ns_; }

    // Decodes the bytes that arrived by now_ns; complete keys are appended to out. They
    // continue whatever is unfinished, however late they are read: only expire() ends a
    // sequence.
    void feed(std::string_view bytes, int64_t now_ns, std::vector<Key>& out);

    // Called after reading all the input there is: resolves an unfinished sequence whose
    // timeout has passed, as the line has been silent since. A lone ESC becomes the Esc
    // key, anything else unfinished is dropped whole, never typed.
    void expire(int64_t now_ns, std::vector<Key>& out);

    // When expire() next has something to do, if anything is unfinished.
    std::optional<int64_t> deadline_ns() const;

private:
    std::string pending_;
    int64_t latest_byte_ns_ = 0;  // when the newest of the pending bytes arrived
    int64_t timeout_ns_ = esc_timeout_ns;
};

}  // namespace console
