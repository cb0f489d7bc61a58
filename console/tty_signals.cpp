/*
 * Gives the terminal its saved modes back when the process is ended, stopped or exits, and makes
 * it raw again on resume. The handlers work on the shared state in hs, which must hold the
 * descriptor, modes and byte strings before they run. Ending and stopping go through leave_raw,
 * which takes outstanding answers, writes the closing bytes and then resets the modes. Resizes and
 * input just set flags and call wake, so that the real work happens outside the handler.
 */
#include "console/tty_signals.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace console::tty_signals {

HandlerState hs;

// Blocks the handled signals in the calling thread while the object lives. The destructor puts the
// former mask back instead of unblocking, so nested objects keep the signals blocked until the
// outermost one goes.
SignalsBlocked::SignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : handled_signals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsBlocked::~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

int64_t monotonic_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying: in 32 bits, 3 seconds would already overflow.
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Gives up silently rather than hang: a full terminal is waited for at most 20 times 100 ms over
// the whole call, about 2 seconds, and the rest is dropped. Interrupted writes do not count as
// stalls.
void write_all_raw(const char* p, size_t n) {
    int stalls = 0;
    while (n > 0) {
        ssize_t w = ::write(hs.fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN && stalls++ < 20) {
            pollfd pfd{hs.fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        } else {
            return;
        }
    }
}

void cancel_if_mid_sequence() {
    if (!hs.mid_sequence) return;
    write_all_raw(&cancel, 1);
    hs.mid_sequence = 0;
}

namespace {

// Called from handlers, so it keeps to atomics and write; callers save errno because write may
// change it.
void wake() {
    if (std::atomic<bool>* flag = hs.attention.load()) flag->store(true);
    if (hs.pipe_write >= 0) {
        char c = 0;
        [[maybe_unused]] ssize_t n = ::write(hs.pipe_write, &c, 1);
        hs.woken.store(true);
    }
}

// Counts the answers of one kind in input as it comes: ESC [ marker? parameters final.
class AnswerCounter {
public:
    // State 0 is outside a sequence, 1 after ESC, 2 after ESC [ and 3 within the parameters. It
    // lasts between calls, so an answer split over two reads still counts. For a primary answer,
    // ESC [ ? 6 2 c goes 1, 2, 3, 3, 3 and returns true at the c.
    explicit AnswerCounter(Awaited kind) : kind_(kind) {}
    // Whether c ended an answer of the kind.
    bool take(char c) {
        const bool param = (c >= '0' && c <= '9') || c == ';' || c == ':';
        switch (state_) {
            case 0:
                state_ = c == '\x1b' ? 1 : 0;
                return false;
            case 1:
                state_ = c == '[' ? 2 : c == '\x1b' ? 1 : 0;
                marker_ = 0;
                return false;
            case 2:
                if (c == '?' || c == '>' || c == '<' || c == '=') {
                    marker_ = c;
                    state_ = 3;
                    return false;
                }
                [[fallthrough]];
            default:
                if (param || (c >= 0x20 && c <= 0x2F)) {
                    state_ = 3;
                    return false;
                }
                // An ESC here breaks off the sequence and starts a new one.
                state_ = c == '\x1b' ? 1 : 0;
                return (kind_ == Awaited::status && !marker_ && c == 'n') ||
                       (kind_ == Awaited::primary && marker_ == '?' && c == 'c') ||
                       (kind_ == Awaited::cursor && !marker_ && c == 'R');
        }
    }

private:
    Awaited kind_;
    int state_ = 0;
    char marker_ = 0;
};

}  // namespace

// The flag is cleared before reading: a wake during the loop then leaves it set, at worst causing
// one wake too many. A full 64-byte read may have left more, so it reads again.
void empty_pipe(int fd) {
    hs.woken.store(false);
    char drain[64];
    while (::read(fd, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
    }
}

// True when nothing was awaited or all the answers came. With the deadline already past, the
// question is not even sent.
bool await_answers() {
    EndingWait& w = hs.ending;
    if (w.answer == Awaited::none || w.count <= 0 || hs.fd < 0) return true;
    const int64_t start = monotonic_ns();
    int64_t until = start + w.wait_ns;
    if (w.not_after_ns != 0 && w.not_after_ns < until) until = w.not_after_ns;
    bool came = false;
    if (until > start) {
        cancel_if_mid_sequence();
        if (w.question_len > 0) write_all_raw(w.question, w.question_len);
        AnswerCounter counter(w.answer);
        int left = w.count;
        for (int64_t now = start; now < until && left > 0; now = monotonic_ns()) {
            pollfd pfd{hs.fd, POLLIN, 0};
            // Rounded up, so that a remainder of 0.4 ms sleeps 1 ms instead of spinning with a
            // timeout of 0.
            const int ready = ::poll(&pfd, 1, static_cast<int>((until - now) / 1'000'000 + 1));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) continue;
            if (!(pfd.revents & POLLIN)) break;  // hung up
            char buf[256];
            const ssize_t n = ::read(hs.fd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;
            for (ssize_t i = 0; i < n && left > 0; ++i)
                if (counter.take(buf[i])) --left;
        }
        came = left == 0;
    }
    w = EndingWait{};  // taken or given up: nothing is awaited twice
    hs.answers_taken.store(true);
    return came;
}

// Modes change at once (TCSANOW): bytes already written were processed when they were
// written, and waiting for a terminal that does not drain would hang a handler.
void leave_raw() {
    if (!hs.raw) return;
    const int saved_errno = errno;
    // Done before the modes change: in cooked mode the answers could be echoed and held back until
    // a line end.
    await_answers();
    hs.raw = 0;
    cancel_if_mid_sequence();
    write_all_raw(hs.finish, hs.finish_len);
    write_all_raw(hs.size_back, hs.size_back_len);
    ::tcsetattr(hs.fd, TCSANOW, &hs.saved);
    errno = saved_errno;
}

namespace {

// Also after a stop that was not ours (SIGSTOP): whoever ran meanwhile may have
// changed the modes.
void enter_raw() {
    ::tcsetattr(hs.fd, TCSANOW, &hs.raw_mode);
    // After a foreign stop raw is still 1, so the modes are set again but the size is not
    // requested twice.
    if (!hs.raw) {
        cancel_if_mid_sequence();
        write_all_raw(hs.size_request, hs.size_request_len);
    }
    hs.raw = 1;
}

void set_handler(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    // Keeps the handlers from interrupting one another halfway through a change to hs.
    for (int s : handled_signals) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

void on_ending(int sig) {
    leave_raw();
    // Die of the same signal, so that the exit status tells what happened. It is
    // blocked while this handler runs and strikes as soon as the handler returns.
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    ::raise(sig);
}

void on_resume(int) {
    int saved_errno = errno;
    enter_raw();
    hs.size_stale.store(true);
    hs.repaint.store(true);
    wake();
    errno = saved_errno;
}

void on_stop(int) {
    int saved_errno = errno;
    leave_raw();
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
    // SIGTSTP is blocked inside its own handler; without unblocking it, the raise would stay
    // pending and the terminal would be raw again before the stop.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
    // The default action was put in above; without this the next stop would leave the terminal
    // raw.
    set_handler(SIGTSTP, on_stop);
    errno = saved_errno;
    on_resume(SIGCONT);
}

void on_resize(int) {
    int saved_errno = errno;
    hs.size_stale.store(true);
    hs.repaint.store(true);
    wake();
    errno = saved_errno;
}

// Through the pipe too: input that comes between a look and the sleep still wakes it.
void on_input(int) {
    int saved_errno = errno;
    hs.input.store(true);
    wake();
    errno = saved_errno;
}

}  // namespace

void install(struct sigaction (&old)[handled_count]) {
    for (size_t i = 0; i < handled_count; ++i) ::sigaction(handled_signals[i], nullptr, &old[i]);
    // Signals ignored at the start stay ignored, as SIGHUP is under nohup. Indexing old this way
    // needs ending_signals to be the first entries of handled_signals, in the same order.
    for (size_t i = 0; i < std::size(ending_signals); ++i)
        if (old[i].sa_handler != SIG_IGN) set_handler(ending_signals[i], on_ending);
    set_handler(SIGTSTP, on_stop);
    set_handler(SIGCONT, on_resume);
    set_handler(SIGWINCH, on_resize);
    set_handler(SIGIO, on_input);
    ::signal(SIGPIPE, SIG_IGN);
}

void uninstall(const struct sigaction (&old)[handled_count]) {
    for (size_t i = 0; i < handled_count; ++i) ::sigaction(handled_signals[i], &old[i], nullptr);
}

void restore_at_exit() {
    static bool hooked = false;
    if (hooked) return;
    // Stays false when registration fails, so a later call tries again.
    hooked = std::atexit([] {
                 SignalsBlocked blocked;
                 leave_raw();
             }) == 0;
}

}  // namespace console::tty_signals
