// The real terminal: /dev/tty in raw mode, restored on every way out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/terminal.h"

namespace console {

class Tty : public Terminal {
public:
    // Opens /dev/tty and enters raw mode; nullptr when there is no terminal.
    static std::unique_ptr<Tty> open();
    // Whether there is a terminal to open, without taking it.
    static bool available();
    ~Tty() override;  // restore()

    void write(std::string_view bytes) override;
    void end_frame() override;
    void write_frame(std::string_view bytes) override;
    bool output_pending() override;
    int64_t link_ns(size_t bytes) override;
    void drain(int64_t deadline_ns) override;
    size_t read_available(char* buf, size_t cap) override;
    void wait(std::optional<int64_t> deadline_ns, bool want_input) override;
    TermSize size() override;
    void set_attention_flag(std::atomic<bool>* flag) override;
    bool take_repaint_request() override;
    bool gone() override;

    // Whether the terminal answered that it decodes UTF-8 (asked when it was opened);
    // nullopt when it did not answer.
    std::optional<bool> decodes_utf8() const;
    // Whether it answered, when opened, that it inserts and deletes whole columns.
    bool edits_columns() const;
    // The parameters of its answer to the secondary device attributes request ("41;379;0"),
    // and the text of its answer to the version request; nullopt while none came.
    std::optional<std::string> secondary_attributes() const;
    std::optional<std::string> terminal_version() const;
    std::optional<int64_t> escape_timeout_ns() override;

    // Asks the terminal once to become at least 80 x 25; the old size comes back at restore.
    void request_size(int rows, int cols);

    // Bytes written when the terminal is restored, also from a signal handler
    // (colours reset, cursor shown in its own shape). May be updated at any time.
    void set_finish_bytes(std::string bytes) override;

    // Queued output sent (for a bounded time), termios back, finish bytes written, old
    // size asked back. Idempotent.
    void restore();

    struct Impl;

private:
    explicit Tty(std::unique_ptr<Impl> impl);
    // Sends as much of the queue as the terminal takes now.
    void push();
    // Queues bytes without sending them; false when there is nothing to send.
    bool queue_bytes(std::string_view bytes);
    // Queues a request after a frame when one is due; whether it did.
    bool ask_after_frame();
    std::unique_ptr<Impl> impl_;
};

}  // namespace console
