// Figure 8: the real program behind a slow link. A relay reads the pseudo-terminal at 960
// bytes a second (9600 baud) into a libvterm screen. Timed: from a key to the screen
// showing the finished result, against the time the link needs for the one-frame
// difference between the screen before and the finished one; and, with the relay stopped
// and the terminal's buffer full, from a key to the program having read it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/renderer.h"
#include "pty_child.h"
#include "report.h"
#include "session.h"

namespace {

constexpr int64_t kBytesPerSecond = 960;
constexpr int64_t kMs = 1'000'000;
constexpr int kWaitMs = 60000;

// The rows 2 to 25 of a grid as text: row 1 holds the clock, which the run and the
// recorded session do not share.
std::string text_of(const console::Screen::Grid& g) {
    std::string out;
    for (int i = console::Screen::cols; i < console::Screen::rows * console::Screen::cols; ++i)
        out += console::cp437_glyph(g[i].ch);
    return out;
}

class Relay {
public:
    explicit Relay(bench::PtyChild& child) : child_(child), vt_(vterm_new(25, 80)) {
        vterm_set_utf8(vt_, 1);
        // What the terminal answers (status reports) goes back over the link.
        vterm_output_set_callback(
            vt_,
            [](const char* s, size_t len, void* user) {
                auto* self = static_cast<Relay*>(user);
                if (self->answers) self->child_.send({s, len});
            },
            this);
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Relay() { vterm_free(vt_); }

    // Carries bytes at the link's rate until done() holds; the time it held, or -1.
    int64_t until(const std::function<bool()>& done, int timeout_ms = kWaitMs) {
        const int64_t end = bench::now_ns() + timeout_ms * kMs;
        int64_t budget_since = bench::now_ns();
        double budget = 0;
        for (;;) {
            if (done()) return bench::now_ns();
            const int64_t now = bench::now_ns();
            if (now > end) return -1;
            budget = std::min(std::max(64.0, rate / 100), budget + double(now - budget_since) * rate / 1e9);
            budget_since = now;
            const size_t take = static_cast<size_t>(budget);
            if (take > 0) {
                char buf[65536];
                const ssize_t n = ::read(child_.master(), buf, std::min(take, sizeof buf));
                if (n > 0) {
                    feed(buf, static_cast<size_t>(n));
                    budget -= double(n);
                }
            }
            ::usleep(2000);
        }
    }
    // The screen's rows 2 to 25 as text.
    std::string text() const {
        std::string out;
        for (int r = 1; r < 25; ++r)
            for (int c = 0; c < 80; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
                const uint32_t ch = cell.chars[0] ? cell.chars[0] : ' ';
                char u[4];
                int len = 0;
                if (ch < 0x80) {
                    u[len++] = static_cast<char>(ch);
                } else if (ch < 0x800) {
                    u[len++] = static_cast<char>(0xC0 | (ch >> 6));
                    u[len++] = static_cast<char>(0x80 | (ch & 0x3F));
                } else {
                    u[len++] = static_cast<char>(0xE0 | (ch >> 12));
                    u[len++] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
                    u[len++] = static_cast<char>(0x80 | (ch & 0x3F));
                }
                out.append(u, static_cast<size_t>(len));
            }
        return out;
    }
    bool shows(const std::string& want) const { return text() == want; }
    // Bytes a second the link carries.
    double rate = kBytesPerSecond;
    // Whether the terminal's answers (to status requests) go back.
    bool answers = true;
    bool blinks(int row, int col) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
        return cell.attrs.blink;
    }

private:
    // libvterm shows a character cut between two writes as U+FFFD, as a terminal that
    // reads a link in small pieces would not: a cut character waits for its rest.
    void feed(const char* p, size_t n) {
        held_.append(p, n);
        size_t whole = held_.size();
        for (size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
            const auto b = static_cast<unsigned char>(held_[held_.size() - back]);
            if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (len > back) whole = held_.size() - back;
            break;
        }
        vterm_input_write(vt_, held_.data(), whole);
        held_.erase(0, whole);
    }

    std::string held_;
    bench::PtyChild& child_;
    VTerm* vt_;
    VTermScreen* screen_;
};

// The grids of the recorded session where a transition starts and where it is finished.
struct Transition {
    const char* what;
    std::string key;
    console::Screen::Grid before{}, after{};
    size_t frame_bytes = 0;  // the renderer's one frame from before to after
};

size_t one_frame(const console::Screen::Grid& before, const console::Screen::Grid& after) {
    console::Renderer r(console::RenderOptions{false, "xterm-256color", console::takes_repeat("xterm-256color", false)});
    console::Screen s;
    bench::Frame f;
    f.cells = before;
    bench::load(s, f);
    (void)r.frame(s, {25, 80});
    f.cells = after;
    bench::load(s, f);
    return r.frame(s, {25, 80}).size();
}

// Help from the title (F10), and entry 5's first page from menu page 1.
std::vector<Transition> transitions() {
    const std::vector<bench::Frame> frames = bench::record_session();
    Transition help{"F10 -> help on the title", "\x1b[21~"};
    Transition reader{"menu 1 -> entry 5, page 1", "5\r"};
    size_t i = 0;
    while (frames[i + 1].screen != "window") ++i;
    help.before = frames[i].cells;
    while (frames[i + 1].screen != "menu 1") ++i;
    help.after = frames[i].cells;
    // The session comes back to menu page 1 from the title before it reads entry 5.
    while (!(frames[i].screen == "title" && frames[i + 1].screen == "menu 1")) ++i;
    while (frames[i + 1].screen != "window") ++i;
    reader.before = frames[i].cells;
    while (frames[i].screen != "reader" ||
           frames[i].cells[23 * 80 + 29].ch != 'P' || (frames[i].cells[23 * 80 + 29].attr & 128))
        ++i;
    reader.after = frames[i].cells;
    for (Transition* t : {&help, &reader}) t->frame_bytes = one_frame(t->before, t->after);
    return {help, reader};
}

bool wait_steady_menu_prompt(Relay& relay) {
    return relay.until([&] { return relay.text().find("Choose number") != std::string::npos && !relay.blinks(25, 15); }) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_link PROGRAM DATA\n");
        return 2;
    }
    const std::vector<Transition> ts = transitions();

    bench::title("Figure 8: behind a 9600 baud link (960 bytes/s), real program, libvterm at the far end");
    std::printf("%-28s %10s %12s %12s %7s\n", "transition", "frame B", "link s", "measured s", "ratio");
    {
        bench::PtyChild child({argv[1]}, argv[2]);
        Relay relay(child);
        const std::string title_hints = "Press ENTER to BEGIN...";
        if (relay.until([&] { return relay.text().find(title_hints) != std::string::npos; }) < 0) {
            std::printf("the title never showed\n");
            return 1;
        }
        for (const Transition& t : ts) {
            if (&t == &ts[1]) {  // from the help screen to menu page 1 first
                child.send("\r");
                if (!wait_steady_menu_prompt(relay)) {
                    std::printf("menu page 1 never showed\n");
                    return 1;
                }
            }
            const std::string want = text_of(t.after);
            const int64_t sent = bench::now_ns();
            child.send(t.key);
            const int64_t shown = relay.until([&] { return relay.shows(want); });
            const double link_s = double(t.frame_bytes) / double(kBytesPerSecond);
            const double took = shown < 0 ? -1 : double(shown - sent) / 1e9;
            std::printf("%-28s %10zu %12.2f %12.2f %7.2f\n", t.what, t.frame_bytes, link_s, took,
                        took < 0 ? 0.0 : took / link_s);
            char goal[96];
            std::snprintf(goal, sizeof goal, "%s within 1.5 x its frame's link time", t.what);
            bench::goal(goal, took >= 0 && took <= 1.5 * link_s);
        }
    }
    {
        // A terminal that answers no status request, so that the program has only the
        // kernel's buffer to go by. The far end stops reading; repaints (each resize asks
        // for one) fill the buffer, about 20 KB, until a write would wait; then F10 is
        // pressed on the title, and the program must read it at once.
        bench::PtyChild child({argv[1]}, argv[2]);
        Relay relay(child);
        relay.answers = false;
        if (relay.until([&] { return relay.text().find("Press ENTER to BEGIN...") != std::string::npos; }) < 0) {
            std::printf("the title never showed\n");
            return 1;
        }
        relay.until([] { return false; }, 6000);  // past the program's wait for an answer
        const int slave = ::open(ptsname(child.master()), O_RDWR | O_NOCTTY);
        auto full = [&] {
            pollfd p{slave, POLLOUT, 0};
            return ::poll(&p, 1, 0) == 0;
        };
        int repaints = 0;
        for (; repaints < 100 && !full(); ++repaints) {
            winsize ws{static_cast<unsigned short>(repaints % 2 ? 25 : 26), 80, 0, 0};
            ::ioctl(child.master(), TIOCSWINSZ, &ws);
            ::usleep(20000);
        }
        winsize ws{25, 80, 0, 0};
        ::ioctl(child.master(), TIOCSWINSZ, &ws);
        ::usleep(20000);
        int queued = 0;
        ::ioctl(child.master(), FIONREAD, &queued);
        const bool was_full = full();
        const int64_t sent = bench::now_ns();
        child.send("\x1b[21~");
        int unread = 1;
        int64_t read_at = -1;
        while (bench::now_ns() - sent < 5000 * kMs) {
            ::ioctl(slave, FIONREAD, &unread);
            if (unread == 0) {
                read_at = bench::now_ns();
                break;
            }
            ::usleep(200);
        }
        const double ms = read_at < 0 ? -1 : double(read_at - sent) / 1e6;
        std::printf("\nafter %d repaints the terminal's buffer is %s (%d bytes readable at once)\n", repaints,
                    was_full ? "full" : "not full", queued);
        std::printf("key then read by the program after %.2f ms\n", ms);
        bench::goal("a key is taken within 50 ms while ~20 KB are queued", was_full && ms >= 0 && ms <= 50);
        // Once the terminal reads again (at full speed here), the help screen arrives.
        relay.rate = 1e9;
        const std::string help = text_of(ts[0].after);
        const bool arrived = relay.until([&] { return relay.shows(help); }) >= 0;
        bench::goal("and its effect arrives once the link drains", arrived);
        if (slave >= 0) ::close(slave);
    }
    return 0;
}
