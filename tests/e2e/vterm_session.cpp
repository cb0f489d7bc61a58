/*
 * Runs a program in a pseudo-terminal and feeds what it writes to a libvterm emulator, whose
 * screen the waits and cell reads look at. After start has forked the child, output takes one
 * path: read_ready polls the master, drain empties it, and feed records the bytes and passes them
 * to libvterm. Replies go back through out_, by way of answers_due_ when they are to arrive late,
 * and flush_out writes them. The class starts no thread, so the screen changes only while a call
 * such as send, pump, wait_until or wait_exit is reading.
 */
#include "vterm_session.h"

#include <vterm.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Fractions are dropped:
// 0.6 ms left counts as 0.
int ms_left(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

Clock::time_point after_ms(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

// Picks the UTF-8 length by range and fills in six bits per continuation byte. U+2552 takes the
// three-byte branch: 0x2552 >> 12 is 2, giving E2, then 95 and 92.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Cells a narrow-glyph UTF-8 text takes: one per code point.
int cell_count(std::string_view utf8) {
    // Skips continuation bytes, those of the form 10xxxxxx, so a three-byte glyph followed by "["
    // is four bytes but counts as 2.
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The second half of a double-width glyph.
constexpr std::uint32_t kContinuation = 0xFFFFFFFFu;

// The order matters: the conversion overwrites c in place, so the default flag and the palette
// index must be taken first. c is a by-value copy, which leaves the caller's cell as it was.
Color to_color(const VTermScreen* screen, VTermColor c, bool foreground) {
    Color out;
    out.is_default = foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c);
    if (VTERM_COLOR_IS_INDEXED(&c)) out.index = c.indexed.idx;
    vterm_screen_convert_color_to_rgb(screen, &c);
    out.rgb = {c.rgb.red, c.rgb.green, c.rgb.blue};
    return out;
}

// Reads errno itself, so call it straight after the failing call, before anything else can change
// errno.
[[noreturn]] void throw_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The child reports a failure before exec through a close-on-exec pipe.
struct ChildFailure {
    int stage;  // 1: chdir, 2: exec
    int error;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.row << "," << p.col << ")";
}

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// A default colour gives nullopt even if it carries an index. Index 9 gives 9; index 16 is past
// the ANSI range and gives nullopt.
std::optional<int> Color::ansi() const {
    if (!is_default && index >= 0 && index < 16) return index;
    return std::nullopt;
}

std::string Color::str() const {
    if (is_default) return "default";
    if (index >= 0 && index < 16) return "ansi " + std::to_string(index);
    if (index >= 0) return "index " + std::to_string(index);
    std::ostringstream os;
    os << rgb;
    return os.str();
}

std::ostream& operator<<(std::ostream& os, const Color& c) { return os << c.str(); }

std::ostream& operator<<(std::ostream& os, const ExitStatus& s) {
    if (s.signaled) return os << "killed by signal " << s.value;
    return os << "exit code " << s.value;
}

// F1 to F4 have a short form that only exists unmodified; with a modifier they turn into CSI
// sequences with 1 as first parameter. Plain F1 is ESC O P, Shift+F1 is ESC [ 1 ; 2 P, F10 is ESC
// [ 2 1 ~ and Ctrl+F5 is ESC [ 1 5 ; 5 ~. Throws for n outside 1 to 12.
std::string key_f(int n, int mods) {
    struct FKey {
        char ss3;  // final byte of the unmodified F1-F4 form, else 0
        int code;  // CSI code~ for F5-F12
    };
    // A table rather than arithmetic because the codes have gaps: 16 and 22 are not used.
    static constexpr FKey kKeys[12] = {
        {'P', 0},  {'Q', 0},  {'R', 0},  {'S', 0},  {0, 15}, {0, 17},
        {0, 18},   {0, 19},   {0, 20},   {0, 21},   {0, 23}, {0, 24},
    };
    if (n < 1 || n > 12) throw std::invalid_argument("key_f: no F" + std::to_string(n));
    const FKey& k = kKeys[n - 1];
    std::string out = "\033";
    if (k.ss3 != 0 && mods == kNoMod) {
        out += 'O';
        out += k.ss3;
        return out;
    }
    out += '[';
    out += std::to_string(k.ss3 != 0 ? 1 : k.code);
    if (mods != kNoMod) {
        out += ';';
        // xterm sends one more than the modifier bits: Shift and Ctrl together are 1 + 4, sent as
        // 6.
        out += std::to_string(1 + mods);
    }
    out += k.ss3 != 0 ? k.ss3 : '~';
    return out;
}

// Static functions, as a C library needs, that get their Session back from the user pointer. That
// pointer stays good because a Session can be neither copied nor moved.
struct Session::Hooks {
    // Called by libvterm with a reply while feed is inside vterm_input_write. It only queues: an
    // immediate reply goes to out_, which feed flushes afterwards, a late one to answers_due_.
    static void output(const char* s, std::size_t len, void* user) {
        auto* self = static_cast<Session*>(user);
        const std::string_view bytes(s, len);
        std::string answer(bytes);
        // A device attributes reply is known by its shape, ESC [ ? up to a final c. The
        // replacement comes before answer_, so that function sees the replaced text and can still
        // change or drop it.
        if (!self->device_attributes_.empty() && bytes.starts_with("\x1b[?") && bytes.ends_with('c'))
            answer = self->device_attributes_;
        if (self->answer_) answer = self->answer_(answer);
        if (answer.empty()) return;
        if (self->answer_delay_ms_ == 0 && self->answer_byte_gap_ms_ == 0) {
            self->out_.append(answer);
            return;
        }
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        // Never earlier than the last entry queued. This keeps answers_due_ in order of time,
        // which release_answers and next_answer_ms rely on when they look from the front.
        std::int64_t at = std::max<std::int64_t>(now + self->answer_delay_ms_ * 1'000'000LL,
                                                 self->answers_due_.empty() ? 0 : self->answers_due_.back().first);
        if (self->answer_byte_gap_ms_ == 0) {
            self->answers_due_.emplace_back(at, answer);
            return;
        }
        // With a gap of 5 ms, a three-byte answer due at T is queued as single bytes due at T, T+5
        // and T+10.
        for (char c : answer) {
            self->answers_due_.emplace_back(at, std::string(1, c));
            at += self->answer_byte_gap_ms_ * 1'000'000LL;
        }
    }

    // Cursor visibility and the alternate screen keep just their latest state, while titles and
    // icon names pile up as a history.
    static int settermprop(VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Session*>(user);
        switch (prop) {
        case VTERM_PROP_CURSORVISIBLE: self->cursor_visible_ = val->boolean != 0; break;
        case VTERM_PROP_ALTSCREEN: self->altscreen_ = val->boolean != 0; break;
        case VTERM_PROP_TITLE: self->titles_.emplace_back(val->string ? val->string : ""); break;
        case VTERM_PROP_ICONNAME: self->icon_names_.emplace_back(val->string ? val->string : ""); break;
        default: break;
        }
        return 1;
    }

    static int bell(void* user) {
        ++static_cast<Session*>(user)->bells_;
        return 1;
    }
};

Session::Session() = default;

// A child already reaped is left alone, since its pid may belong to another process by now. The
// negative pid names its process group, which exists because forkpty makes the child a session
// leader. SIGKILL cannot be caught, so the blocking reap ends and leaves no zombie.
Session::~Session() {
    if (pid_ > 0 && !status_) {
        // The whole process group: a shell's children must not outlive the test.
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    if (master_ >= 0) ::close(master_);
    if (vt_) vterm_free(vt_);
}

void Session::start(std::vector<std::string> argv, EnvChanges env, std::string cwd, int rows,
                    int cols) {
    start(Options{std::move(argv), std::move(env), std::move(cwd), rows, cols});
}

void Session::start(const Options& opts) {
    if (pid_ != -1) throw std::logic_error("Session::start: already started");
    if (opts.argv.empty()) throw std::invalid_argument("Session::start: empty argv");
    if (opts.rows < 1 || opts.cols < 1) throw std::invalid_argument("Session::start: bad size");

    // Only what the tests choose reaches the program: nothing of the
    // developer's own terminal (COLORTERM, LC_*, ...) may leak in.
    std::vector<std::pair<std::string, std::string>> env;
    // Erasing first means the last put for a name wins and no name appears twice; nullopt just
    // erases.
    auto put = [&env](const std::string& name, const std::optional<std::string>& value) {
        std::erase_if(env, [&](const auto& e) { return e.first == name; });
        if (value) env.emplace_back(name, *value);
    };
    // A fallback for when the test itself has no PATH. The order sets the priority: fallbacks,
    // then inherited values, then the fixed TERM and LANG, then the caller's changes.
    put("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* v = std::getenv(name)) put(name, std::string(v));
    put("TERM", "xterm-256color");
    put("LANG", "C.UTF-8");
    for (const auto& [name, value] : opts.env) put(name, value);

    // Everything the child needs is built before fork: it only calls
    // async-signal-safe functions until exec.
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once env_strings is complete; growing it further could move the
    // strings and leave them dangling. argv below follows the same rule.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_strings = opts.argv;
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const char* cwd = opts.cwd.empty() ? nullptr : opts.cwd.c_str();

    rows_ = opts.rows;
    cols_ = opts.cols;
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, opts.utf8 ? 1 : 0);
    // The reply settings are in place before the output callback is registered, since that
    // callback reads them.
    device_attributes_ = opts.device_attributes;
    answer_ = opts.answer;
    answer_delay_ms_ = opts.answer_delay_ms;
    answer_byte_gap_ms_ = opts.answer_byte_gap_ms;
    vterm_output_set_callback(vt_, &Hooks::output, this);
    screen_ = vterm_obtain_screen(vt_);
    // Static because libvterm keeps the pointer to this table and does not copy it.
    static const VTermScreenCallbacks kCallbacks = [] {
        VTermScreenCallbacks cb{};
        cb.settermprop = &Hooks::settermprop;
        cb.bell = &Hooks::bell;
        return cb;
    }();
    vterm_screen_set_callbacks(screen_, &kCallbacks, this);
    vterm_screen_reset(screen_, 1);

    int errpipe[2];
    if (::pipe2(errpipe, O_CLOEXEC) != 0) throw_errno("pipe2");
    // The child waits at go until the early keys are in the terminal.
    int go[2] = {-1, -1};
    const bool early = !opts.typed_before_start.empty();
    if (early && ::pipe2(go, O_CLOEXEC) != 0) throw_errno("pipe2");
    // The size is handed to forkpty, so the program already sees it on its first query and needs
    // no SIGWINCH.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows_);
    ws.ws_col = static_cast<unsigned short>(cols_);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        // close may change errno, so forkpty's error is kept across it.
        const int err = errno;
        ::close(errpipe[0]);
        ::close(errpipe[1]);
        errno = err;
        throw_errno("forkpty");
    }
    if (pid == 0) {
        ::close(errpipe[0]);
        // Blocked and ignored signals survive exec. Without this reset, settings of the test
        // runner could keep a SIGTERM sent by a test from having its normal effect.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
        ChildFailure failure{0, 0};
        // The child drops its own copy of the write end, so the read below also ends if the parent
        // goes away without writing.
        if (go[0] >= 0) {
            ::close(go[1]);
            char c;
            ssize_t got = ::read(go[0], &c, 1);
            (void)got;
        }
        if (cwd && ::chdir(cwd) != 0) {
            failure = {1, errno};
        } else {
            ::execvpe(argv[0], argv.data(), envp.data());
            failure = {2, errno};
        }
        // The struct is far smaller than PIPE_BUF, so it arrives whole or not at all. Then _exit
        // leaves without running the exit handlers or flushing the stdio buffers copied from the
        // parent.
        ssize_t ignored = ::write(errpipe[1], &failure, sizeof failure);
        (void)ignored;
        ::_exit(127);
    }

    ::close(errpipe[1]);
    if (early) {
        ::close(go[0]);
        const std::string& typed = opts.typed_before_start;
        ssize_t put = ::write(master, typed.data(), typed.size());
        (void)put;
        // The echo shows that the terminal has taken the keys in its ordinary mode.
        pollfd pfd{master, POLLIN, 0};
        char echo[256];
        if (::poll(&pfd, 1, kDefaultTimeoutMs) > 0) {
            const ssize_t n = ::read(master, echo, sizeof echo);
            // master_ is not set yet, so the flush inside feed writes nothing; a reply would wait
            // in out_ until later.
            if (n > 0) feed(echo, static_cast<std::size_t>(n));
        }
        ssize_t told = ::write(go[1], "g", 1);
        (void)told;
        ::close(go[1]);
    }
    // From here on the destructor takes care of the child and the descriptor.
    pid_ = pid;
    master_ = master;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    ChildFailure failure{0, 0};
    ssize_t n;
    // Blocks until exec succeeds or fails. Success closes the child's write end and gives 0 bytes;
    // a failure gives a whole ChildFailure. The parent closed its own write end earlier, or the
    // end of the pipe would never be seen.
    do {
        n = ::read(errpipe[0], &failure, sizeof failure);
    } while (n < 0 && errno == EINTR);
    ::close(errpipe[0]);
    if (n == static_cast<ssize_t>(sizeof failure)) {
        // The child is about to exit, so collecting it here is brief and leaves the destructor
        // nothing to kill.
        reap(0);
        const std::string what = failure.stage == 1 ? "cannot enter " + opts.cwd
                                                    : "cannot run " + opts.argv[0];
        throw std::system_error(failure.error, std::generic_category(), what);
    }
}

// Every byte read from the program passes through here, so raw_ and the screen always reflect the
// same output.
void Session::feed(const char* bytes, std::size_t n) {
    raw_.append(bytes, n);
    vterm_input_write(vt_, bytes, n);
    flush_out();  // answers to the queries just fed
}

// Writes until out_ is empty or the pty is full. A partial write removes only what was taken; on
// EAGAIN the rest stays, and read_ready then polls for room.
void Session::flush_out() {
    while (!out_.empty() && master_ >= 0) {
        const ssize_t n = ::write(master_, out_.data(), out_.size());
        if (n > 0) {
            out_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            out_.clear();  // no one left to read it
            return;
        }
    }
}

// Reads until the master has nothing more. It depends on O_NONBLOCK, set in start: on a blocking
// descriptor the last read would hang instead of returning EAGAIN.
void Session::drain() {
    char buf[65536];
    while (master_ >= 0 && !eof_) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n > 0) {
            feed(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            return;
        } else {
            eof_ = true;  // EIO: every slave descriptor is closed
        }
    }
}

// Moves the entries that are due from the front to out_, in order, then writes them together.
void Session::release_answers() {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    size_t n = 0;
    while (n < answers_due_.size() && answers_due_[n].first <= now) out_.append(answers_due_[n++].second);
    answers_due_.erase(answers_due_.begin(), answers_due_.begin() + static_cast<std::ptrdiff_t>(n));
    if (n > 0) flush_out();
}

int Session::next_answer_ms() const {
    if (answers_due_.empty()) return -1;
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    // The added 1 rounds up, so poll does not wake just too early and spin: 2.4 ms left gives 3,
    // and an overdue answer gives 1.
    return static_cast<int>(std::max<std::int64_t>(answers_due_.front().first - now, 0) / 1'000'000 + 1);
}

// True means that more output may still come, not that any arrived; callers loop and check their
// own condition and deadline.
bool Session::read_ready(int timeout_ms) {
    if (master_ < 0 || eof_) return false;
    release_answers();
    // Cuts the wait short when a late answer falls due first, or it would be held until the
    // program happened to write.
    if (const int due = next_answer_ms(); due >= 0) timeout_ms = std::min(timeout_ms, due);
    // POLLOUT is asked for only with bytes waiting. A pty usually has room, so asking each time
    // would make poll return at once and turn the waits into busy loops.
    pollfd p{master_, static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0) {
        if (errno == EINTR) return true;
        throw_errno("poll");
    }
    if (p.revents & POLLOUT) flush_out();
    // A hang-up is drained too: the program's last bytes may still be there, and only the failing
    // read sets eof_.
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) drain();
    release_answers();
    return !eof_;
}

void Session::send(std::string_view bytes) {
    if (master_ < 0) throw std::logic_error("Session::send: master closed");
    // A terminal sends keys after the answer it is sending: never inside it.
    if (!answers_due_.empty()) {
        // Sharing the last answer's due time puts the keys right behind it, since entries leave in
        // queue order.
        answers_due_.emplace_back(answers_due_.back().first, std::string(bytes));
        const auto deadline = after_ms(kDefaultTimeoutMs);
        while (!answers_due_.empty() && read_ready(std::min(ms_left(deadline), 10)) && ms_left(deadline) > 0) {
        }
        return;
    }
    out_.append(bytes);
    flush_out();
    // A program that stopped reading must not hang the test.
    const auto deadline = after_ms(kDefaultTimeoutMs);
    // Reading while writing matters: a program blocked on its own full output would not take
    // input. Bytes left over at the deadline stay in out_ and are tried again by later reads.
    while (!out_.empty() && read_ready(std::min(ms_left(deadline), 10)) && ms_left(deadline) > 0) {
    }
}

void Session::pump(int ms) {
    const auto deadline = after_ms(ms);
    while (ms_left(deadline) > 0 && read_ready(ms_left(deadline))) {
    }
}

// Tests pred before reading, so a condition that already holds returns at once, and once more when
// the pty has ended, since the last drain may have met it. pred runs only between reads: text
// drawn and overwritten within one drain goes unseen.
bool Session::wait_until(const std::function<bool()>& pred, int timeout_ms) {
    const auto deadline = after_ms(timeout_ms);
    for (;;) {
        if (pred()) return true;
        const int left = ms_left(deadline);
        if (left <= 0) return false;
        if (!read_ready(left)) return pred();
    }
}

// A bad start position throws at once instead of timing out. Text running past the right edge can
// never match, as text_at stops at the last column.
bool Session::wait_for_text(int row, int col, std::string_view text, int timeout_ms) {
    check_pos(row, col);
    const int n = cell_count(text);
    return wait_until([&] { return text_at(row, col, n) == text; }, timeout_ms);
}

bool Session::wait_for_row_contains(int row, std::string_view text, int timeout_ms) {
    check_pos(row, 1);
    return wait_until([&] { return screen_text(row).find(text) != std::string::npos; },
                      timeout_ms);
}

bool Session::wait_for_screen_contains(std::string_view text, int timeout_ms) {
    return wait_until([&] { return find(text).has_value(); }, timeout_ms);
}

void Session::check_pos(int row, int col) const {
    if (!vt_) throw std::logic_error("Session: not started");
    if (row < 1 || row > rows_ || col < 1 || col > cols_)
        throw std::out_of_range("Session: no cell at row " + std::to_string(row) + ", column " +
                                std::to_string(col));
}

// Turns 1-based positions into libvterm's 0-based ones. The right half of a wide glyph gets width
// 0 and an empty glyph, so joining a row's cells yields that glyph once.
Cell Session::cell(int row, int col) const {
    check_pos(row, col);
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    Cell out;
    if (c.chars[0] == kContinuation) {
        out.width = 0;
    } else if (c.chars[0] == 0) {
        out.glyph.assign(1, ' ');
    } else {
        // A cell can hold several code points, a base character and its combining marks; all go
        // into one glyph.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            append_utf8(out.glyph, c.chars[i]);
        out.width = c.width;
    }
    out.fg = to_color(screen_, c.fg, true);
    out.bg = to_color(screen_, c.bg, false);
    out.bold = c.attrs.bold;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    out.underline = c.attrs.underline != 0;
    return out;
}

std::string Session::text_at(int row, int col, int ncells) const {
    check_pos(row, col);
    std::string out;
    for (int c = col; c < col + ncells && c <= cols_; ++c) out += cell(row, c).glyph;
    return out;
}

std::string Session::screen_text(int row) const { return text_at(row, 1, cols_); }

// Searches each row by itself, so text wrapped over two rows is not found.
std::optional<Pos> Session::find(std::string_view text) const {
    if (!vt_) throw std::logic_error("Session: not started");
    for (int row = 1; row <= rows_; ++row) {
        std::string line;
        std::vector<std::size_t> starts;  // byte offset of each cell's glyph
        for (int col = 1; col <= cols_; ++col) {
            starts.push_back(line.size());
            line += cell(row, col).glyph;
        }
        for (std::size_t at = line.find(text); at != std::string::npos;
             at = line.find(text, at + 1)) {
            // Turns a byte offset into a column, and accepts a match only where a cell's glyph
            // begins. With a three-byte glyph first, starts is 0, 3, ..., so a match at byte 3 is
            // column 2.
            auto it = std::lower_bound(starts.begin(), starts.end(), at);
            if (it != starts.end() && *it == at)
                return Pos{row, static_cast<int>(it - starts.begin()) + 1};
        }
    }
    return std::nullopt;
}

std::string Session::dump() const {
    std::string out;
    for (int row = 1; row <= rows_; ++row) {
        std::string line = screen_text(row);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
        // is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        if (row < 10) out += ' ';
        out += std::to_string(row);
        out += '|';
        out += line;
        out += '\n';
    }
    return out;
}

Pos Session::cursor() const {
    if (!vt_) throw std::logic_error("Session: not started");
    VTermPos p{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return Pos{p.row + 1, p.col + 1};
}

// A mark beyond the end gives an empty view, where substr alone would throw. The view points into
// raw_, so use it before reading more output.
std::string_view Session::raw_since(std::size_t mark) const {
    return std::string_view(raw_).substr(std::min(mark, raw_.size()));
}

std::optional<termios> Session::slave_termios() const {
    if (master_ < 0) return std::nullopt;
    termios t{};
    if (::tcgetattr(master_, &t) != 0) return std::nullopt;
    return t;
}

// The emulator and the stored size change only after the kernel has accepted the new one, so the
// three stay in step.
bool Session::resize(int rows, int cols) {
    if (master_ < 0 || rows < 1 || cols < 1) return false;
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    if (::ioctl(master_, TIOCSWINSZ, &ws) != 0) return false;
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    return true;
}

bool Session::signal(int sig) {
    // An exited child not yet reaped would still accept a signal, so it is reaped first and
    // reported as false.
    if (pid_ <= 0 || reap(WNOHANG)) return false;
    return ::kill(pid_, sig) == 0;
}

// waitpid hands out a status once, so the result is kept in status_ and later calls return it.
// With WNOHANG a running child gives 0, which is not pid_, hence false.
bool Session::reap(int options) {
    if (status_) return true;
    if (pid_ <= 0) return false;
    int st = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &st, options);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return false;
    if (WIFSIGNALED(st))
        status_ = ExitStatus{true, WTERMSIG(st)};
    else
        status_ = ExitStatus{false, WEXITSTATUS(st)};
    return true;
}

bool Session::running() { return pid_ > 0 && !reap(WNOHANG); }

std::optional<ExitStatus> Session::wait_exit(int timeout_ms) {
    if (pid_ <= 0) throw std::logic_error("Session::wait_exit: not started");
    const auto deadline = after_ms(timeout_ms);
    for (;;) {
        // Reaping comes before draining: once the child is gone, all it wrote is already in the
        // pty for drain to collect.
        if (reap(WNOHANG)) {
            drain();  // what it wrote last, even if nothing signalled it yet
            return status_;
        }
        const int left = ms_left(deadline);
        if (left <= 0) return std::nullopt;
        // No signal wakes poll when the child exits, so wait in short slices.
        const int slice = std::min(left, 5);
        // After the pty has ended, read_ready returns false without waiting, though the child may
        // run on with its terminal closed; the sleep keeps this loop from spinning.
        if (!read_ready(slice)) std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
}

// Setting eof_ stops further reads, and unsent bytes are dropped. The screen and raw_ stay
// readable, and wait_exit still works by sleeping between checks.
void Session::close_master() {
    if (master_ < 0) return;
    ::close(master_);
    master_ = -1;
    eof_ = true;
    out_.clear();
}

}  // namespace e2e
