// A program run in a pseudo-terminal whose output drives a libvterm screen,
// so end-to-end tests can read cells, colours, the cursor and terminal
// properties the way a user's terminal would show them.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// Generous: a sanitizer build on a loaded machine is slow, and a wait ends
// as soon as its condition holds.
inline constexpr int kDefaultTimeoutMs = 5000;

struct Pos {
    int row = 0;  // 1-based
    int col = 0;  // 1-based
    bool operator==(const Pos&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pos& p);

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

struct Color {
    bool is_default = true;  // no colour was selected: the terminal's own
    int index = -1;          // palette index 0-255 when sent as an indexed colour
    Rgb rgb;                 // what libvterm's palette shows (its 0-15 are not VGA)

    // The ANSI colour number 0-15 when sent as one (SGR 30-37, 90-97, 40-47,
    // 100-107 or a 256-colour index below 16).
    std::optional<int> ansi() const;
    // "default", "ansi N", "index N" or "rgb(R,G,B)": readable in assertions.
    std::string str() const;
};
std::ostream& operator<<(std::ostream& os, const Color& c);

struct Cell {
    std::string glyph;  // UTF-8; a blank cell reads as " "
    int width = 1;
    Color fg, bg;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool underline = false;
};

struct ExitStatus {
    bool signaled = false;  // killed by a signal rather than exiting
    int value = 0;          // exit code, or the signal number when signaled

    bool exited_with(int code) const { return !signaled && value == code; }
    bool killed_by(int sig) const { return signaled && value == sig; }
    bool operator==(const ExitStatus&) const = default;
};
std::ostream& operator<<(std::ostream& os, const ExitStatus& s);

// Environment changes for the child: a value sets the variable, nullopt unsets it.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct Options {
    std::vector<std::string> argv;
    EnvChanges env;
    std::string cwd;  // empty: the test's own
    int rows = 25;
    int cols = 80;
    // The emulator decodes UTF-8; off, it takes each byte for a character.
    bool utf8 = true;
    // Typed into the terminal before the program runs, while it is still in its
    // ordinary (cooked) mode.
    std::string typed_before_start{};
    // Sent for libvterm's own answer to the device attributes request (ESC [ c), as
    // another terminal would answer it; empty: libvterm's.
    std::string device_attributes{};
    // How the terminal answers, as real ones do: each answer libvterm gives is passed
    // through `answer` (empty: not answered), sent `answer_delay_ms` late, and a byte at a
    // time `answer_byte_gap_ms` apart when that is not 0.
    std::function<std::string(std::string_view)> answer{};
    int answer_delay_ms = 0;
    int answer_byte_gap_ms = 0;
};

// Modifier bits for key_f, combined as xterm encodes them.
enum Mod : int { kNoMod = 0, kShift = 1, kAlt = 2, kCtrl = 4 };

// xterm's bytes for F1..F12, with modifiers as CSI parameters.
std::string key_f(int n, int mods = kNoMod);
inline std::string enter() { return "\r"; }
inline std::string backspace() { return "\x7f"; }
inline std::string ctrl(char letter) { return std::string(1, static_cast<char>(letter & 0x1f)); }

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs argv in a new pty. The environment holds only PATH, HOME, the
    // sanitizer options, TERM=xterm-256color and LANG=C.UTF-8, then `env`
    // applied. Throws std::runtime_error when the program cannot be started.
    void start(const Options& opts);
    void start(std::vector<std::string> argv, EnvChanges env = {}, std::string cwd = {},
               int rows = 25, int cols = 80);

    pid_t pid() const { return pid_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

    // Queues bytes for the program and writes as much as the pty takes
    // (reading meanwhile, so neither side can stall the other).
    void send(std::string_view bytes);

    // Reads and feeds the screen for ms milliseconds, or until the pty ends.
    void pump(int ms);
    // Reads until pred() holds; false at the timeout, or once the pty has
    // ended with pred() still false.
    bool wait_until(const std::function<bool()>& pred, int timeout_ms = kDefaultTimeoutMs);
    bool wait_for_text(int row, int col, std::string_view text, int timeout_ms = kDefaultTimeoutMs);
    bool wait_for_row_contains(int row, std::string_view text, int timeout_ms = kDefaultTimeoutMs);
    bool wait_for_screen_contains(std::string_view text, int timeout_ms = kDefaultTimeoutMs);

    // Screen reading; rows and columns are 1-based.
    std::string screen_text(int row) const;                    // all cells of the row
    std::string text_at(int row, int col, int ncells) const;   // ncells cells from col
    std::optional<Pos> find(std::string_view text) const;      // first match, by cell
    std::string dump() const;                                  // every row, numbered
    Cell cell(int row, int col) const;
    Pos cursor() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool altscreen() const { return altscreen_; }
    const std::vector<std::string>& titles() const { return titles_; }  // every title set
    const std::vector<std::string>& icon_names() const { return icon_names_; }
    int bell_count() const { return bells_; }

    // Everything the program wrote, byte for byte.
    const std::string& raw() const { return raw_; }
    std::size_t mark() const { return raw_.size(); }
    std::string_view raw_since(std::size_t mark) const;

    // The slave side's termios as the program left it; nullopt once the
    // master is closed.
    std::optional<termios> slave_termios() const;

    // TIOCSWINSZ (the program gets SIGWINCH) and the emulator resized to match.
    bool resize(int rows, int cols);
    bool signal(int sig);

    // Reads while waiting so the program never blocks on a full pty.
    std::optional<ExitStatus> wait_exit(int timeout_ms = kDefaultTimeoutMs);
    std::optional<ExitStatus> exit_status() const { return status_; }
    bool running();

    // The terminal goes away: the kernel hangs up the program's session.
    void close_master();
    bool master_open() const { return master_ >= 0; }

private:
    void check_pos(int row, int col) const;
    bool read_ready(int timeout_ms);  // one poll, then drain; false once no output can come
    void drain();                     // read and feed all that is there now
    void feed(const char* bytes, std::size_t n);
    void flush_out();
    bool reap(int options);

    struct Hooks;  // libvterm's callbacks
    friend struct Hooks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int master_ = -1;
    bool eof_ = false;
    pid_t pid_ = -1;
    std::optional<ExitStatus> status_;
    int rows_ = 25;
    int cols_ = 80;
    std::string raw_;
    std::string out_;  // bytes for the program not yet written
    std::string device_attributes_;
    std::function<std::string(std::string_view)> answer_;
    int answer_delay_ms_ = 0;
    int answer_byte_gap_ms_ = 0;
    // Answers on their way, with when each is due (steady clock, ns).
    std::vector<std::pair<std::int64_t, std::string>> answers_due_;
    void release_answers();
    int next_answer_ms() const;
    bool cursor_visible_ = true;
    bool altscreen_ = false;
    std::vector<std::string> titles_;
    std::vector<std::string> icon_names_;
    int bells_ = 0;
};

}  // namespace e2e
