#include "console/tty.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/device_attributes.h"
#include "console/output_pacer.h"
#include "console/reply_filter.h"
#include "console/tty_signals.h"
#include "console/utf8_probe.h"

namespace console {

using namespace tty_signals;

namespace {

// At the end, queued output gets this long to go out, and a terminal that takes nothing
// for drain_stall_ns is given up on sooner.
constexpr int64_t final_drain_ns = 10'000'000'000;
constexpr int64_t drain_stall_ns = 1'000'000'000;
// How long the start waits for the terminal's answers: terminals answer in order, so the
// answer to the last question ends the wait at once, and a silent terminal costs no more
// than this. One across a network answers later: its answers are taken out as they come,
// and what the start wanted of them falls back on the locale.
constexpr int64_t probe_wait_ns = 100'000'000;
// Answers to the start's questions are still expected this long after them; past it a
// terminal that said nothing is taken to be silent (and costs nothing more at the end).
constexpr int64_t probe_late_ns = 1'000'000'000;
// While an answer is expected, its first bytes wait at least this long for the next.
constexpr int64_t expected_hold_ns = 400'000'000;

size_t format_size_request(char* buf, size_t cap, int rows, int cols) {
    int n = std::snprintf(buf, cap, "\x1b[8;%d;%dt", rows, cols);
    return n > 0 && static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : 0;
}

TermSize size_of(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return {};
    return {ws.ws_row, ws.ws_col};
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

std::string probe_questions() {
    std::string q(device_attributes::version_question());
    q += device_attributes::secondary_question();
    q += OutputPacer::question(OutputPacer::Ask::status);
    q += utf8_probe::question();
    q += device_attributes::question();  // the last: its answer says all the others came
    return q;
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
    // Typed input not yet handed out; what came at start-up, before the decoder could, first.
    std::string typed;
    std::optional<bool> utf8;
    bool columns = false;  // the terminal edits whole columns
    std::optional<std::string> secondary, version;
    // What the terminal was seen to answer.
    bool answers_status = false, answers_primary = false, answers_cursor = false;
    // The start's questions may still be answered, until probe_until_ns.
    bool probe_open = false;
    int64_t probe_until_ns = 0;
    bool drained = false;  // the last read took all there was
    // Output the terminal has not taken yet: queue[sent..].
    std::string queue;
    size_t sent = 0;
    ReplyFilter filter;
    std::vector<Reply> replies;
    OutputPacer pacer;
    struct sigaction old_actions[handled_count]{};

    ~Impl() {
        for (int f : {fd, pipe_read, pipe_write})
            if (f >= 0) ::close(f);
    }

    bool expecting(int64_t now) const {
        return (probe_open && now < probe_until_ns) || pacer.answers_due() > 0;
    }
    int64_t hold_ns(int64_t now) const {
        const int64_t escape = pacer.escape_timeout_ns();
        return expecting(now) ? std::max(expected_hold_ns, 2 * escape) : escape;
    }
    void feed(std::string_view bytes, int64_t now) {
        filter.feed(bytes, now, expecting(now), typed, replies);
        take_replies(now);
    }
    void take_replies(int64_t now);
    // Tells the ways out which answers are on their way.
    void update_ending(int64_t now);
};

void Tty::Impl::take_replies(int64_t now) {
    if (replies.empty()) return;
    for (const Reply& r : replies) {
        switch (r.kind) {
            case Reply::Kind::status:
                answers_status = true;
                pacer.learn(OutputPacer::Ask::status);
                pacer.answered(OutputPacer::Ask::status, now);
                break;
            case Reply::Kind::primary:
                answers_primary = true;
                probe_open = false;
                pacer.learn(OutputPacer::Ask::attributes);
                pacer.answered(OutputPacer::Ask::attributes, now);
                break;
            case Reply::Kind::cursor:
                answers_cursor = true;
                break;
            case Reply::Kind::secondary:
                if (!secondary) secondary = r.text;
                break;
            case Reply::Kind::version:
                if (!version) version = r.text;
                break;
            case Reply::Kind::other:
                break;
        }
    }
    replies.clear();
    update_ending(now);
}

void Tty::Impl::update_ending(int64_t now) {
    if (hs.answers_taken.exchange(false)) {
        pacer.all_answered();
        probe_open = false;
    }
    EndingWait w;
    auto ask = [&](std::string_view question, Awaited answer, int count) {
        w.question_len = question.copy(w.question, sizeof w.question);
        w.answer = answer;
        w.count = count;
        w.wait_ns = pacer.answer_bound_ns();
    };
    const int due = pacer.answers_due();
    if (probe_open && now < probe_until_ns) {
        // The last question's answer comes after all the others.
        w.answer = Awaited::primary;
        w.count = 1;
        w.wait_ns = probe_late_ns;
        w.not_after_ns = probe_until_ns;
    } else if (due > 0) {
        // One more question, whose answer comes after all of those on their way, given-up
        // ones included: a cursor report where the terminal gives one, as nothing else
        // asks for it; else one of those counted.
        if (answers_cursor)
            ask("\x1b[6n", Awaited::cursor, 1);
        else if (answers_primary)
            ask(device_attributes::question(), Awaited::primary, due + 1);
        else
            ask(OutputPacer::question(OutputPacer::Ask::status), Awaited::status, due + 1);
    }
    // Most calls change nothing: the signal mask is only touched when something does.
    const EndingWait& was = hs.ending;
    if (w.answer == was.answer && w.count == was.count && w.question_len == was.question_len &&
        w.wait_ns == was.wait_ns && w.not_after_ns == was.not_after_ns)
        return;
    SignalsBlocked blocked;
    hs.ending = w;
}

bool Tty::available() {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool tty = ::isatty(fd);
    ::close(fd);
    return tty;
}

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
        hs.answers_taken.store(false);
        hs.ending = EndingWait{};
        hs.mid_sequence = 0;
        install(impl->old_actions);
        if (::tcsetattr(impl->fd, TCSANOW, &raw) != 0) {
            uninstall(impl->old_actions);
            hs.fd = -1;
            hs.pipe_write = -1;
            return nullptr;
        }
        hs.raw = 1;
    }
    restore_at_exit();

    // O_ASYNC on a tty signals its foreground process group; the owner set after it
    // narrows that to this process, so a parent in the same group is not hit.
    int flags = ::fcntl(impl->fd, F_GETFL);
    ::fcntl(impl->fd, F_SETFL, flags | O_NONBLOCK | O_ASYNC);
    ::fcntl(impl->fd, F_SETOWN, ::getpid());

    // Keys typed before raw mode belong to the program too. The old mode turned a CR into
    // LF on input, so the LFs already in the queue were Enter.
    impl->typed = read_pending(impl->fd);
    if (saved.c_iflag & ICRNL) std::replace(impl->typed.begin(), impl->typed.end(), '\n', '\r');

    // The questions of the start, all at once. What else arrives meanwhile is typed input.
    Impl& m = *impl;
    const std::string questions = probe_questions();
    const int64_t asked = monotonic_ns();
    m.probe_open = true;
    m.probe_until_ns = asked + probe_late_ns;
    write_all_raw(questions.data(), questions.size());
    std::optional<int> column;
    for (int64_t now = asked; now < asked + probe_wait_ns && m.probe_open; now = monotonic_ns()) {
        pollfd pfd{m.fd, POLLIN, 0};
        const int ms = static_cast<int>((asked + probe_wait_ns - now) / 1'000'000 + 1);
        const int ready = ::poll(&pfd, 1, ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0 || (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) break;
        const std::string in = read_pending(m.fd);
        m.filter.feed(in, monotonic_ns(), true, m.typed, m.replies);
        for (const Reply& r : m.replies) {
            if (r.kind == Reply::Kind::cursor && r.row == utf8_probe::row && !column) column = r.col;
            if (r.kind == Reply::Kind::primary) m.columns = device_attributes::edits_columns(r.text);
        }
        m.take_replies(monotonic_ns());
    }
    const std::string_view clean_up = utf8_probe::clean_up();
    write_all_raw(clean_up.data(), clean_up.size());
    m.utf8 = column ? utf8_probe::verdict(*column) : std::nullopt;
    // The pacer learnt from the answers what the terminal answers; a terminal that answered
    // nothing is never asked again, nor waited for, unless it answers late after all.
    m.update_ending(monotonic_ns());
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
    if (!impl_->queue.empty()) drain(monotonic_ns() + final_drain_ns);
    {
        SignalsBlocked blocked;
        // Answers still on their way would reach the shell as typed text: the way out
        // waits for them (and drops whatever else was typed by then, as the program ended).
        if (impl_->gone) hs.ending = EndingWait{};
        else impl_->update_ending(monotonic_ns());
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
        uninstall(impl_->old_actions);
    }
}

bool Tty::ask_after_frame() {
    Impl& m = *impl_;
    if (m.gone) return false;
    const OutputPacer::Ask ask = m.pacer.frame_ended();
    if (ask == OutputPacer::Ask::none) return false;
    m.queue.append(OutputPacer::question(ask));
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
        impl_->pacer.queued(1);
    }
    impl_->queue.append(bytes);
    impl_->pacer.queued(bytes.size());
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
    const size_t before = m.sent;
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
    const int64_t now = monotonic_ns();
    if (m.sent > before) m.pacer.written(m.sent - before, now);
    if (m.gone || m.sent == m.queue.size()) {
        if (m.sent != m.queue.size()) m.pacer.dropped();
        m.queue.clear();
        m.sent = 0;
        hs.mid_sequence = 0;
    } else if (m.sent > 0) {
        hs.mid_sequence = 1;
    }
    if (m.sent != before || m.queue.empty()) m.update_ending(now);
}

bool Tty::output_pending() {
    Impl& m = *impl_;
    if (!m.queue.empty()) push();
    if (!m.queue.empty()) return true;
    if (m.gone) return false;
    const int64_t now = monotonic_ns();
    const int due = m.pacer.answers_due();
    m.pacer.tick(now);
    if (m.pacer.answers_due() != due) m.update_ending(now);
    return m.pacer.behind(now);
}

int64_t Tty::link_ns(size_t bytes) { return impl_->pacer.link_ns(bytes); }

std::optional<int64_t> Tty::escape_timeout_ns() { return impl_->pacer.escape_timeout_ns(); }

void Tty::drain(int64_t deadline_ns) {
    int64_t stalled_since = -1;
    for (;;) {
        size_t before = impl_->sent;
        if (!impl_->queue.empty()) push();
        if (impl_->queue.empty()) return;
        const int64_t now = monotonic_ns();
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
    Impl& m = *impl_;
    if (m.gone || cap == 0) return 0;
    auto hand_out = [&] {
        const size_t n = m.typed.copy(buf, cap);
        m.typed.erase(0, n);
        return n;
    };
    const int64_t start = monotonic_ns();
    m.filter.release(start, m.hold_ns(start), m.typed);
    if (!m.typed.empty()) return hand_out();
    // A read that took less than it could took all there was; unless SIGIO told of more
    // since, the next call need not ask (nor look for a hangup) again.
    if (m.drained && !hs.input.load()) {
        m.drained = false;
        return 0;
    }
    m.drained = false;
    char in[4096];
    for (;;) {
        hs.input.store(false);  // before the read: what comes during it is told again
        const ssize_t n = ::read(m.fd, in, sizeof in);
        if (n > 0) {
            m.drained = static_cast<size_t>(n) < sizeof in;
            m.feed(std::string_view(in, static_cast<size_t>(n)), monotonic_ns());
            if (!m.typed.empty()) return hand_out();
            if (!m.drained) continue;
            m.drained = false;
            return 0;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return 0;
        if (n < 0) {
            m.gone = true;
            return 0;
        }
        // Raw mode with VMIN 0 reads 0 both when nothing is there and after a hangup.
        pollfd pfd{m.fd, POLLIN, 0};
        if (::poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLERR | POLLNVAL))) m.gone = true;
        return 0;
    }
}

void Tty::wait(std::optional<int64_t> deadline_ns, bool want_input) {
    Impl& m = *impl_;
    auto sooner = [&](std::optional<int64_t> t) {
        if (t && (!deadline_ns || *t < *deadline_ns)) deadline_ns = t;
    };
    const int64_t start = monotonic_ns();
    // Wakes when bytes that may begin an answer have waited long enough for the rest, and
    // when it is time to stop waiting for an answer.
    sooner(m.filter.deadline_ns(m.hold_ns(start)));
    if (m.queue.empty()) sooner(m.pacer.deadline_ns());
    if (!m.typed.empty()) sooner(start);
    const bool sending = !m.queue.empty();
    const short events = static_cast<short>((want_input ? POLLIN : 0) | (sending ? POLLOUT : 0));
    pollfd fds[2] = {{m.pipe_read, POLLIN, 0}, {m.fd, events, 0}};
    const nfds_t count = events != 0 && !m.gone ? 2 : 1;
    timespec timeout{};
    if (deadline_ns) {
        const int64_t left = std::max<int64_t>(*deadline_ns - monotonic_ns(), 0);
        timeout.tv_sec = static_cast<time_t>(left / 1000000000);
        timeout.tv_nsec = static_cast<long>(left % 1000000000);
    }
    int ready = ::ppoll(fds, count, deadline_ns ? &timeout : nullptr, nullptr);
    if (ready <= 0) return;  // deadline, or a signal (EINTR): the caller looks again
    // Input that wakes the wait has also raised SIGIO, whose handler wrote to the pipe as
    // the wait returned: emptied now, it does not end the next wait at once.
    const bool input = count == 2 && (fds[1].revents & POLLIN);
    if ((fds[0].revents & POLLIN) || input) empty_pipe(m.pipe_read);
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) m.gone = true;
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

std::optional<std::string> Tty::secondary_attributes() const { return impl_->secondary; }

std::optional<std::string> Tty::terminal_version() const { return impl_->version; }

bool Tty::take_repaint_request() {
    // The console gathers everything a signal may ask (a repaint, input, the size) right
    // after this, so a wake-up a signal left while the program was busy is spent: the next
    // wait would only end at once for it.
    if (hs.woken.load()) empty_pipe(impl_->pipe_read);
    // A stop took the answers that were on their way.
    if (hs.answers_taken.load()) impl_->update_ending(monotonic_ns());
    if (!hs.repaint.exchange(false)) return false;
    // Everything is drawn again: the rest of an older frame would only delay it, and a
    // request still in it never reaches the terminal.
    impl_->queue.clear();
    impl_->sent = 0;
    impl_->pacer.dropped();
    impl_->update_ending(monotonic_ns());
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
