// The terminal's side of signals: what every way out does (a signal that ends the program,
// a stop, the exit hook), and the state the handlers share with the terminal. A handler has
// no way to reach the terminal object, so all it touches lives here; one terminal is open at
// a time. Everything a handler calls is async-signal-safe.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace console::tty_signals {

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The ending signals come first: their old actions share the indexes.
constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP,
                                   SIGCONT, SIGWINCH, SIGIO, SIGPIPE};
constexpr size_t handled_count = std::size(handled_signals);

// An answer the way out waits for, so that it never reaches the shell as typed text.
enum class Awaited : int { none, status, primary, cursor };

struct EndingWait {
    char question[8] = {};  // asked first (empty: only what is on its way is awaited)
    size_t question_len = 0;
    Awaited answer = Awaited::none;
    int count = 0;              // answers of that kind to take, the question's included
    int64_t wait_ns = 0;        // for at most this long
    int64_t not_after_ns = 0;   // and not after this (monotonic; 0: no such limit)
};

struct HandlerState {
    std::atomic<std::atomic<bool>*> attention{nullptr};
    std::atomic<bool> repaint{false};
    // The size may have changed since it was last asked for (a resize, a resume).
    std::atomic<bool> size_stale{true};
    // Input arrived since the last read began.
    std::atomic<bool> input{true};
    // A signal wrote to the pipe since it was last emptied.
    std::atomic<bool> woken{false};
    // A way out took every answer on its way (a stop): none is due any more.
    std::atomic<bool> answers_taken{false};
    volatile sig_atomic_t raw = 0;  // raw mode in force: a way out must restore
    // Output stopped part way through what was queued, so the terminal may be inside a
    // sequence: whatever is written next starts with CAN, which ends any sequence.
    volatile sig_atomic_t mid_sequence = 0;
    int fd = -1;
    int pipe_write = -1;
    termios saved{};
    termios raw_mode{};
    char finish[512];
    size_t finish_len = 0;
    char size_request[32];  // asks for the enlarged size again after a resume
    size_t size_request_len = 0;
    char size_back[32];  // asks for the size the terminal had before
    size_t size_back_len = 0;
    EndingWait ending;  // changed only with the signals blocked
};
extern HandlerState hs;

// Keeps the handlers away while their state changes.
class SignalsBlocked {
public:
    SignalsBlocked();
    ~SignalsBlocked();
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

int64_t monotonic_ns();
// Writes everything or gives up after a few stalls.
void write_all_raw(const char* p, size_t n);
constexpr char cancel = '\x18';
void cancel_if_mid_sequence();
// Empties the wake-up pipe: for the signals it told of, what they ask is looked at next.
void empty_pipe(int fd);
// Waits for the answers hs.ending names, dropping all input until they came, the time is
// up or the terminal is gone. Whether it ended because they came.
bool await_answers();
// The terminal as it was found, once the answers on their way are in: what every way out does.
void leave_raw();
// Installs the handlers; old receives the actions they replace.
void install(struct sigaction (&old)[handled_count]);
void uninstall(const struct sigaction (&old)[handled_count]);
// Runs leave_raw at exit, once installed.
void restore_at_exit();

}  // namespace console::tty_signals
