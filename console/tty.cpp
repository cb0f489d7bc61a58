#include "console/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "console/device_attributes.h"
#include "console/utf8_probe.h"

namespace console {

namespace {

// At the end, queued output gets this long to go out, and a terminal that takes nothing
// for drain_stall_ns is given up on sooner.
constexpr int64_t final_drain_ns = 10'000'000'000;
constexpr int64_t drain_stall_ns = 1'000'000'000;

constexpr int ending_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// The ending signals come first: their old actions share the indexes.
constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGTSTP,
                                   SIGCONT, SIGWINCH, SIGIO, SIGPIPE};

// Everything a signal handler touches lives here, outside the Tty object, because
// a handler has no way to reach the object. Only one Tty is open at a time.
struct HandlerState {
    std::atomic<std::atomic<bool>*> attention{nullptr};
    std::atomic<bool> repaint{false};
    // The size may have changed since it was last asked for (a resize, a resume).
    std::atomic<bool> size_stale{true};
    // Input arrived since the last read began.
    std::atomic<bool> input{true};
    // A signal wrote to the pipe since it was last emptied.
    std::atomic<bool> woken{false};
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
};
HandlerState hs;

// Writes everything or gives up; safe in a signal handler.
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

constexpr char cancel = '\x18';

void cancel_if_mid_sequence() {
    if (!hs.mid_sequence) return;
    write_all_raw(&cancel, 1);
    hs.mid_sequence = 0;
}

void wake() {
    if (std::atomic<bool>* flag = hs.attention.load()) flag->store(true);
    if (hs.pipe_write >= 0) {
        char c = 0;
        [[maybe_unused]] ssize_t n = ::write(hs.pipe_write, &c, 1);
        hs.woken.store(true);
    }
}

// Empties the wake-up pipe: for the signals it told of, what they ask is looked at next.
void empty_pipe(int fd) {
    hs.woken.store(false);
    char drain[64];
    while (::read(fd, drain, sizeof drain) == static_cast<ssize_t>(sizeof drain)) {
    }
}

// The terminal as it was found: what every way out does. Async-signal-safe.
// Modes change at once (TCSANOW): bytes already written were processed when they
// were written, and waiting for a terminal that does not drain would hang a handler.
void leave_raw() {
    if (!hs.raw) return;
    hs.raw = 0;
    cancel_if_mid_sequence();
    write_all_raw(hs.finish, hs.finish_len);
    write_all_raw(hs.size_back, hs.size_back_len);
    ::tcsetattr(hs.fd, TCSANOW, &hs.saved);
}

// Also after a stop that was not ours (SIGSTOP): whoever ran meanwhile may have
// changed the modes.
void enter_raw() {
    ::tcsetattr(hs.fd, TCSANOW, &hs.raw_mode);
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
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(SIGTSTP);  // stops here until SIGCONT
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

// Keeps the handlers away while their state changes.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : handled_signals) sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    const sigset_t* old() const { return &old_; }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t old_;
};

size_t format_size_request(char* buf, size_t cap, int rows, int cols) {
    int n = std::snprintf(buf, cap, "\x1b[8;%d;%dt", rows, cols);
    return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

TermSize size_of(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
    return {ws.ws_row, ws.ws_col};
}

void restore_at_exit() {
    SignalsBlocked blocked;
    leave_raw();
}

int64_t monotonic_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Whatever input is there now, without waiting.
std::string read_pending(int fd) {
    std::string bytes;
    char buf[512];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            bytes.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return bytes;
        }
    }
}

// How long the terminal has to answer the probe: quick enough for the start, long
// enough for a terminal across a network.
constexpr int probe_timeout_ms = 200;

// What the terminal said when asked at start: whether it decodes UTF-8 (nullopt: no
// answer in time) and whether it edits whole columns.
struct Answers {
    std::optional<bool> utf8;
    bool columns = false;
    bool answered = false;
};

// Asks the terminal. What else arrives meanwhile is typed input, appended to typed in order.
Answers probe_terminal(int fd, std::string& typed) {
    std::string question(device_attributes::question());
    question += utf8_probe::question();
    write_all_raw(question.data(), question.size());
    std::string input;
    std::optional<int> column;
    const int64_t until = monotonic_ms() + probe_timeout_ms;
    for (int64_t now = monotonic_ms(); now < until && !column; now = monotonic_ms()) {
        pollfd pfd{fd, POLLIN, 0};
        const int ready = ::poll(&pfd, 1, static_cast<int>(until - now));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) break;
        input += read_pending(fd);
        column = utf8_probe::take_answer(input);
    }
    const std::string_view clean_up = utf8_probe::clean_up();
    write_all_raw(clean_up.data(), clean_up.size());
    Answers a;
    // Asked first, so answered first; one that comes later is taken out as it arrives.
    a.columns = device_attributes::take_answer(input).value_or(false);
    typed += input;
    a.answered = column.has_value();
    a.utf8 = column ? utf8_probe::verdict(*column) : std::nullopt;
    return a;
}

}  // namespace

namespace {

constexpr std::string_view status_request = "\x1b[5n";
constexpr std::string_view status_answer = "\x1b[0n";
// Frames this large are always followed by a request; smaller ones only on a slow link, so
// that a clock's tick costs no extra wake-up on a fast one.
constexpr size_t asked_from = 512;
// An answer later than this makes the link slow.
constexpr int64_t slow_answer_ns = 20'000'000;
// Frames from this size on tell the link's rate by their answer's delay.
constexpr size_t min_rated_frame = 256;
// No answer by then: the terminal does not answer, and is not waited for again.
constexpr int64_t answer_wait_ns = 5'000'000'000;
// A read that ends in the first bytes of an answer keeps them this long for the rest;
// then they go on as typed (a lone ESC is the Esc key).
constexpr int64_t answer_rest_ns = 100'000'000;

int64_t monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

}  // namespace

struct Tty::Impl {
    int fd = -1;
    int pipe_read = -1;
    int pipe_write = -1;
    bool gone = false;
    bool restored = false;
    bool size_requested = false;
    TermSize old_size{};
    TermSize size{};  // as last asked for; asked again after a resize or a resume
    // Input read at start-up, before the key decoder could: it is handed out first.
    std::string typed;
    std::optional<bool> utf8;
    bool columns = false;      // the terminal edits whole columns
    bool late_answer = false;  // the probe's answer may still come
    bool drained = false;      // the last read took all there was
    // Output the terminal has not taken yet: queue[sent..].
    std::string queue;
    size_t sent = 0;
    // The kernel takes about 20 KB for a terminal before a write would wait, and a slow
    // link drains that slowly. So a frame may be followed by a status request, whose
    // answer says that the terminal has shown it; until then the terminal is behind.
    bool slow = false;               // the last answer took long: ask after every frame
    std::string answer_start;        // the end of the last read, which may begin an answer
    int64_t answer_start_ns = 0;
    bool answers = true;             // the terminal answered; false after one that never came
    bool awaiting = false;           // a request is out
    int64_t asked_ns = 0;            // when the request left the queue (0: still in it)
    size_t frame_bytes = 0;          // written since the last frame's end
    size_t asked_bytes = 0;          // the frame the request follows
    int64_t ns_per_byte = 0;         // what the link took for a byte of it, when slow
    struct sigaction old_actions[std::size(handled_signals)]{};

    ~Impl() {
        for (int f : {fd, pipe_read, pipe_write})
            if (f >= 0) ::close(f);
    }
};

std::unique_ptr<Tty> Tty::open() {
    auto impl = std::make_unique<Impl>();
    impl->fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (impl->fd < 0) return nullptr;
    termios saved{};
    if (!::isatty(impl->fd) || ::tcgetattr(impl->fd, &saved) != 0) return nullptr;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
    impl->pipe_read = pipe_fds[0];
    impl->pipe_write = pipe_fds[1];

    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;

    {
        SignalsBlocked blocked;
        hs.fd = impl->fd;
        hs.pipe_write = impl->pipe_write;
        hs.saved = saved;
        hs.raw_mode = raw;
        // Until the owner says more: colours reset, cursor back in its own shape.
        constexpr std::string_view finish = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?2026l";
        std::memcpy(hs.finish, finish.data(), finish.size());
        hs.finish_len = finish.size();
        hs.size_request_len = 0;
        hs.size_back_len = 0;
        hs.repaint.store(false);
        hs.size_stale.store(true);
        hs.input.store(true);
        hs.mid_sequence = 0;
        for (size_t i = 0; i < std::size(handled_signals); ++i)
            ::sigaction(handled_signals[i], nullptr, &impl->old_actions[i]);
        for (size_t i = 0; i < std::size(ending_signals); ++i)
            if (impl->old_actions[i].sa_handler != SIG_IGN) set_handler(ending_signals[i], on_ending);
        set_handler(SIGTSTP, on_stop);
        set_handler(SIGCONT, on_resume);
        set_handler(SIGWINCH, on_resize);
        set_handler(SIGIO, on_input);
        ::signal(SIGPIPE, SIG_IGN);
        if (::tcsetattr(impl->fd, TCSANOW, &raw) != 0) {
            for (size_t i = 0; i < std::size(handled_signals); ++i)
                ::sigaction(handled_signals[i], &impl->old_actions[i], nullptr);
            hs.fd = -1;
            hs.pipe_write = -1;
            return nullptr;
        }
        hs.raw = 1;
    }
    static bool exit_hook = false;
    if (!exit_hook) exit_hook = std::atexit(restore_at_exit) == 0;

    // O_ASYNC on a tty signals its foreground process group; the owner set after it
    // narrows that to this process, so a parent in the same group is not hit.
    int flags = ::fcntl(impl->fd, F_GETFL);
    ::fcntl(impl->fd, F_SETFL, flags | O_NONBLOCK | O_ASYNC);
    ::fcntl(impl->fd, F_SETOWN, ::getpid());

    // Keys typed before raw mode belong to the program too. The old mode turned a CR into
    // LF on input, so the LFs already in the queue were Enter.
    impl->typed = read_pending(impl->fd);
    if (saved.c_iflag & ICRNL) std::replace(impl->typed.begin(), impl->typed.end(), '\n', '\r');

    const Answers answers = probe_terminal(impl->fd, impl->typed);
    impl->utf8 = answers.utf8;
    impl->columns = answers.columns;
    impl->late_answer = !answers.answered;
    return std::unique_ptr<Tty>(new Tty(std::move(impl)));
}

Tty::Tty(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tty::~Tty() {
    restore();
    SignalsBlocked blocked;
    hs.fd = -1;
    hs.pipe_write = -1;
    hs.attention.store(nullptr);
}

void Tty::restore() {
    if (impl_->restored) return;
    impl_->restored = true;
    // What the program drew last must arrive, but a terminal that stopped reading must
    // not keep the program from ending.
    const int64_t start = monotonic_now();
    if (!impl_->queue.empty()) drain(start + final_drain_ns);
    // An answer still on its way would reach the shell as typed text: it is awaited (and
    // whatever else was typed by then is dropped, as the program has ended).
    while (impl_->awaiting && !impl_->gone && monotonic_now() - start < final_drain_ns) {
        char buf[256];
        pollfd pfd{impl_->fd, POLLIN, 0};
        ::poll(&pfd, 1, 100);
        read_available(buf, sizeof buf);
        if (impl_->awaiting && monotonic_now() - impl_->asked_ns >= answer_wait_ns) impl_->awaiting = false;
    }
    {
        SignalsBlocked blocked;
        // A signal handler cannot look first, so it always asks; here only when needed.
        if (!impl_->size_requested || size() == impl_->old_size) hs.size_back_len = 0;
        leave_raw();
        impl_->queue.clear();
        impl_->sent = 0;
        int flags = ::fcntl(impl_->fd, F_GETFL);
        ::fcntl(impl_->fd, F_SETFL, flags & ~O_ASYNC);
        // Input that came before O_ASYNC went off may have left its signal pending here;
        // under the old action (by default: end the process) it would kill the program
        // on its way out, after the terminal was restored.
        sigset_t input;
        sigemptyset(&input);
        sigaddset(&input, SIGIO);
        const timespec no_wait{};
        ::sigtimedwait(&input, nullptr, &no_wait);
        for (size_t i = 0; i < std::size(handled_signals); ++i)
            ::sigaction(handled_signals[i], &impl_->old_actions[i], nullptr);
    }
}

bool Tty::ask_after_frame() {
    Impl& m = *impl_;
    const size_t frame = m.frame_bytes;
    m.frame_bytes = 0;
    if (m.gone || !m.answers || m.awaiting) return false;
    if (!m.slow && frame < asked_from) return false;
    m.queue.append(status_request);
    m.awaiting = true;
    m.asked_ns = 0;
    m.asked_bytes = frame;
    return true;
}

void Tty::end_frame() {
    if (ask_after_frame()) push();
}

bool Tty::queue_bytes(std::string_view bytes) {
    if (impl_->gone || bytes.empty()) return false;
    if (impl_->queue.empty() && hs.mid_sequence) {
        // What was dropped stopped inside a sequence.
        impl_->queue += cancel;
    }
    impl_->queue.append(bytes);
    impl_->frame_bytes += bytes.size();
    return true;
}

void Tty::write(std::string_view bytes) {
    if (queue_bytes(bytes)) push();
}

void Tty::write_frame(std::string_view bytes) {
    // The frame and the request that may follow it go out in one write.
    const bool queued = queue_bytes(bytes);
    if (ask_after_frame() || queued) push();
}

void Tty::push() {
    Impl& m = *impl_;
    // A signal's restore bytes must not land inside a sequence: they come either before
    // this write or after it, when mid_sequence tells them to cancel first.
    SignalsBlocked blocked;
    while (m.sent < m.queue.size() && !m.gone) {
        ssize_t w = ::write(m.fd, m.queue.data() + m.sent, m.queue.size() - m.sent);
        if (w > 0) {
            m.sent += static_cast<size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            break;  // the terminal is behind: the rest waits in the queue
        } else {
            m.gone = true;  // EIO, EPIPE: nobody is reading any more
        }
    }
    if (m.gone || m.sent == m.queue.size()) {
        m.queue.clear();
        m.sent = 0;
        hs.mid_sequence = 0;
        if (m.awaiting && m.asked_ns == 0) m.asked_ns = monotonic_now();
    } else if (m.sent > 0) {
        hs.mid_sequence = 1;
    }
}

bool Tty::output_pending() {
    Impl& m = *impl_;
    if (!m.queue.empty()) push();
    if (!m.queue.empty()) return true;
    if (!m.awaiting || m.gone) return false;
    if (monotonic_now() - m.asked_ns < answer_wait_ns) return true;
    m.awaiting = false;
    m.answers = false;
    return false;
}

int64_t Tty::link_ns(size_t bytes) {
    const Impl& m = *impl_;
    return m.slow ? m.ns_per_byte * static_cast<int64_t>(bytes) : 0;
}

void Tty::drain(int64_t deadline_ns) {
    int64_t stalled_since = -1;
    for (;;) {
        size_t before = impl_->sent;
        if (!impl_->queue.empty()) push();
        if (impl_->queue.empty()) return;
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        const int64_t now = int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
        if (impl_->sent != before || stalled_since < 0) stalled_since = now;
        const int64_t until = std::min(deadline_ns, stalled_since + drain_stall_ns);
        if (now >= until) return;
        pollfd pfd{impl_->fd, POLLOUT, 0};
        const int ms = static_cast<int>(std::min<int64_t>((until - now) / 1000000 + 1, 1000));
        if (::poll(&pfd, 1, ms) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            impl_->gone = true;
            impl_->queue.clear();
            impl_->sent = 0;
            return;
        }
    }
}

size_t Tty::read_available(char* buf, size_t cap) {
    if (impl_->gone || cap == 0) return 0;
    if (!impl_->typed.empty()) {
        const size_t n = impl_->typed.copy(buf, cap);
        impl_->typed.erase(0, n);
        return n;
    }
    Impl& m = *impl_;
    const bool rest_due = !m.answer_start.empty() && monotonic_now() - m.answer_start_ns >= answer_rest_ns;
    // A read that took less than it could took all there was; unless SIGIO told of more
    // since (or the start of an answer has waited long enough), the next call need not ask
    // (nor look for a hangup) again.
    if (m.drained && !hs.input.load() && !rest_due) {
        m.drained = false;
        return 0;
    }
    m.drained = false;
    for (;;) {
        hs.input.store(false);  // before the read: what comes during it is told again
        // What may begin an answer goes in front of what is read now.
        const size_t kept = std::min(m.answer_start.size(), cap);
        ssize_t n = ::read(m.fd, buf + kept, cap - kept);
        if (n > 0) m.drained = static_cast<size_t>(n) < cap - kept;
        const bool nothing_new = n == 0 || (n < 0 && errno == EAGAIN);
        if (kept > 0 && nothing_new && monotonic_now() - m.answer_start_ns >= answer_rest_ns) {
            m.answer_start.copy(buf, kept);
            m.answer_start.erase(0, kept);
            return kept;  // no answer after all: typed
        }
        if (n > 0 && kept > 0) {
            m.answer_start.copy(buf, kept);
            m.answer_start.erase(0, kept);
            n += static_cast<ssize_t>(kept);
        }
        if (n > 0 && m.late_answer) {
            // Answers that came too late are no keys; the device attributes come first.
            std::string bytes(buf, static_cast<size_t>(n));
            const bool attributes = device_attributes::take_answer(bytes).has_value();
            const bool report = utf8_probe::take_answer(bytes).has_value();
            if (attributes || report) {
                m.late_answer = !report;
                n = static_cast<ssize_t>(bytes.copy(buf, cap));
                if (n == 0 && !m.drained) continue;
                if (n == 0) return m.drained = false, 0;
            }
        }
        if (n > 0) {
            const size_t left = take_status_answers(buf, static_cast<size_t>(n));
            if (left == 0 && !m.drained) continue;
            if (left == 0) m.drained = false;
            return left;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        if (n < 0) {
            m.gone = true;
            return 0;
        }
        // Raw mode with VMIN 0 reads 0 both when nothing is there and after a hangup.
        pollfd pfd{m.fd, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)))
            m.gone = true;
        return 0;
    }
}

size_t Tty::take_status_answers(char* buf, size_t n) {
    Impl& m = *impl_;
    std::string_view in(buf, n);
    if (m.awaiting) {
        // An answer cut by the way it came: its first bytes wait for the rest.
        for (size_t k = std::min(n, status_answer.size() - 1); k > 0; --k) {
            if (in.ends_with(status_answer.substr(0, k))) {
                if (m.answer_start.empty()) m.answer_start_ns = monotonic_now();
                m.answer_start.assign(in.substr(n - k));
                n -= k;
                in = in.substr(0, n);
                break;
            }
        }
    }
    size_t at = in.find(status_answer);
    if (at == std::string_view::npos) return n;
    size_t out = 0;
    for (size_t i = 0; i < n;) {
        if (in.substr(i, status_answer.size()) == status_answer) {
            i += status_answer.size();
            if (m.awaiting && m.asked_ns != 0) {
                const int64_t took = monotonic_now() - m.asked_ns;
                // A small frame says little about the link: the answer's own way back is
                // most of it, and however slow the link, its few bytes may reach the
                // terminal in one go. Its answer can make the link slow, never fast.
                const bool late = took > slow_answer_ns;
                if (late || m.asked_bytes >= min_rated_frame) m.slow = late;
                if (!m.slow)
                    m.ns_per_byte = 0;
                else if (m.asked_bytes >= min_rated_frame)
                    m.ns_per_byte = took / static_cast<int64_t>(m.asked_bytes);
            }
            m.awaiting = false;
            m.answers = true;
            continue;
        }
        buf[out++] = buf[i++];
    }
    return out;
}

void Tty::wait(std::optional<int64_t> deadline_ns, bool want_input) {
    if (!impl_->answer_start.empty()) {
        // Wakes when the first bytes of an answer have waited long enough for the rest.
        const int64_t typed_at = impl_->answer_start_ns + answer_rest_ns;
        if (!deadline_ns || typed_at < *deadline_ns) deadline_ns = typed_at;
    }
    if (impl_->awaiting && impl_->queue.empty() && impl_->asked_ns != 0) {
        // Wakes when it is time to stop waiting for an answer.
        const int64_t give_up = impl_->asked_ns + answer_wait_ns;
        if (!deadline_ns || give_up < *deadline_ns) deadline_ns = give_up;
    }
    const bool sending = !impl_->queue.empty();
    const short events = static_cast<short>((want_input ? POLLIN : 0) | (sending ? POLLOUT : 0));
    pollfd fds[2] = {{impl_->pipe_read, POLLIN, 0}, {impl_->fd, events, 0}};
    const nfds_t count = events != 0 && !impl_->gone ? 2 : 1;
    timespec timeout{};
    if (deadline_ns) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t left = *deadline_ns - (int64_t{now.tv_sec} * 1000000000 + now.tv_nsec);
        left = std::max<int64_t>(left, 0);
        timeout.tv_sec = static_cast<time_t>(left / 1000000000);
        timeout.tv_nsec = static_cast<long>(left % 1000000000);
    }
    int ready = ::ppoll(fds, count, deadline_ns ? &timeout : nullptr, nullptr);
    if (ready <= 0) return;  // deadline, or a signal (EINTR): the caller looks again
    // Input that wakes the wait has also raised SIGIO, whose handler wrote to the pipe as
    // the wait returned: emptied now, it does not end the next wait at once.
    const bool input = count == 2 && (fds[1].revents & POLLIN);
    if ((fds[0].revents & POLLIN) || input) empty_pipe(impl_->pipe_read);
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) impl_->gone = true;
    if (count == 2 && (fds[1].revents & POLLOUT)) push();
}

TermSize Tty::size() {
    // Cleared before asking: a resize that comes meanwhile is asked for again next time.
    if (hs.size_stale.exchange(false)) impl_->size = size_of(impl_->fd);
    return impl_->size;
}

void Tty::set_attention_flag(std::atomic<bool>* flag) {
    hs.attention.store(flag);
    if (flag && !impl_->typed.empty()) flag->store(true);
}

std::optional<bool> Tty::decodes_utf8() const { return impl_->utf8; }

bool Tty::edits_columns() const { return impl_->columns; }

bool Tty::take_repaint_request() {
    // The console gathers everything a signal may ask (a repaint, input, the size) right
    // after this, so a wake-up a signal left while the program was busy is spent: the next
    // wait would only end at once for it.
    if (hs.woken.load()) empty_pipe(impl_->pipe_read);
    if (!hs.repaint.exchange(false)) return false;
    // Everything is drawn again: the rest of an older frame would only delay it.
    impl_->queue.clear();
    impl_->sent = 0;
    return true;
}

bool Tty::gone() { return impl_->gone; }

void Tty::request_size(int rows, int cols) {
    if (impl_->size_requested || impl_->restored) return;
    TermSize now = size();
    if (now.rows >= rows && now.cols >= cols) return;
    impl_->size_requested = true;
    impl_->old_size = now;
    SignalsBlocked blocked;
    hs.size_request_len = format_size_request(hs.size_request, sizeof hs.size_request,
                                              std::max(rows, now.rows), std::max(cols, now.cols));
    hs.size_back_len = format_size_request(hs.size_back, sizeof hs.size_back, now.rows, now.cols);
    write_all_raw(hs.size_request, hs.size_request_len);
}

void Tty::set_finish_bytes(std::string bytes) {
    SignalsBlocked blocked;
    hs.finish_len = std::min(bytes.size(), sizeof hs.finish);
    std::memcpy(hs.finish, bytes.data(), hs.finish_len);
}

}  // namespace console
