// What the console needs of a terminal: bytes out, bytes in, a way to sleep.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace console {

struct TermSize {
    int rows = 25;
    int cols = 80;
    friend bool operator==(const TermSize&, const TermSize&) = default;
};

class Terminal {
public:
    virtual ~Terminal() = default;

    // Queues bytes for the terminal and sends what it takes at once, never waiting for it;
    // the rest goes out as the terminal drains (in wait and output_pending).
    virtual void write(std::string_view bytes) = 0;
    // Says that the bytes written so far complete a frame.
    virtual void end_frame() {}
    // Writes the last bytes of a frame and ends it.
    virtual void write_frame(std::string_view bytes) {
        write(bytes);
        end_frame();
    }
    // True while bytes written earlier are still queued, or the terminal has not yet
    // shown a frame that was sent: it is behind.
    virtual bool output_pending() { return false; }
    // About how long the link to the terminal takes to carry that many bytes, as last
    // seen; 0 while it keeps up.
    virtual int64_t link_ns(size_t bytes) {
        (void)bytes;
        return 0;
    }
    // How long a key's escape sequence may take to arrive in pieces, as the link was
    // measured; nullopt: the key decoder's own.
    virtual std::optional<int64_t> escape_timeout_ns() { return std::nullopt; }
    // Sends what is queued, waiting until it is all out, the terminal is gone, or the
    // monotonic deadline passed. For the end of the program.
    virtual void drain(int64_t deadline_ns) { (void)deadline_ns; }
    // Whatever input has arrived, without waiting; 0 when none.
    virtual size_t read_available(char* buf, size_t cap) = 0;
    // Keys that arrived whole (a browser's key events), appended without waiting; they
    // pass no byte decoder, so no escape timeout applies to them.
    virtual void read_keys(std::vector<Key>& out) { (void)out; }
    // Sleeps until input may be readable (when want_input), a signal came, the terminal
    // took queued output, or the monotonic deadline passed. No deadline: until one of
    // the others.
    virtual void wait(std::optional<int64_t> deadline_ns, bool want_input) = 0;
    virtual TermSize size() = 0;

    // Set from any context when input arrives or a signal needs attention.
    virtual void set_attention_flag(std::atomic<bool>* flag) = 0;

    // True once after the terminal was resized or resumed: everything must be repainted.
    virtual bool take_repaint_request() = 0;
    // True when the terminal is gone (hangup, EIO): the program must end.
    virtual bool gone() = 0;

    // Bytes that put the terminal back when the program ends, also from a signal handler.
    virtual void set_finish_bytes(std::string bytes) { (void)bytes; }

    // Told while the program waits for the user's next key rather than for time to pass.
    virtual void waiting_for_key(bool /*waiting*/) {}

    // The name of the screen now shown, in code page 437 bytes (a window title, say).
    virtual void screen_shown(std::string_view /*name*/) {}
    // Until the next screen is shown: choosing screen row `row` (with a pointer) types
    // `keys`, taken only while a line entry waits with nothing typed.
    virtual void offer_choice(int /*row*/, std::string_view /*keys*/) {}
    // Until the next screen is shown: the cells from `row`, `col` on, while they still hold
    // `text`, are no words for a listener (a clock, a picture, a notice outlived).
    virtual void leave_unspoken(int /*row*/, int /*col*/, std::string_view /*text*/) {}
};

}  // namespace console
