// Figure 8: the real program behind a slow link. A relay reads the pseudo-terminal at 960
// bytes a second (9600 baud) into a libvterm screen. Timed: from a key to the screen
// showing the finished result, against the time the link needs for the glyphs that change
// (the least that must cross it) and for each peer library's one frame from the screen
// before to the finished one; and, with the relay stopped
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
#include "console/terminal_kind.h"
#include "peer.h"
#include "pty_child.h"
#include "support/relay.h"
#include "report.h"
#include "screen_check.h"
#include "session.h"

namespace {

using far_end::Relay;
using bench::text_of;
constexpr int64_t kBytesPerSecond = 960;
constexpr int64_t kMs = 1'000'000;

// The grids of the recorded session where a transition starts and where it is finished.
struct Transition {
    const char* what;
    std::string key;
    console::Screen::Grid before{}, after{};
    size_t frame_bytes = 0;  // the renderer's one frame from before to after
    size_t glyph_bytes = 0;  // the glyph bytes of the cells that change: what must cross
    std::vector<std::pair<std::string, size_t>> peers{};  // each peer's one frame, drawn right
};

// Each peer's one frame from before to after, where its screen then is right.
void peer_frames(Transition& t) {
    bench::Frame before, after;
    before.cells = t.before;
    after.cells = t.after;
    for (auto& p : bench::make_peers({})) {
        bench::ScreenCheck check(25, 80, false);
        p->draw(before);
        p->update();
        check.feed(p->take_output());
        p->draw(after);
        p->update();
        const std::string out = p->take_output();
        check.feed(out);
        if (check.differs(after).empty()) t.peers.emplace_back(p->name(), out.size());
    }
}

size_t one_frame(const console::Screen::Grid& before, const console::Screen::Grid& after) {
    // The options the program takes on that terminal: libvterm at the far end names itself
    // as no terminal the program knows, so REP goes out for ASCII only.
    console::TerminalFacts facts;
    facts.term = "xterm-256color";
    facts.utf8 = true;
    console::Renderer r(console::profile_for(facts));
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
    for (Transition* t : {&help, &reader}) {
        t->frame_bytes = one_frame(t->before, t->after);
        t->glyph_bytes = bench::glyph_bytes(&t->before, t->after, true);
        peer_frames(*t);
    }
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
    std::printf("(glyphs: the glyph bytes of the cells that change, the least that must cross the link;\n"
                " a peer's one frame from the screen before to the finished one, drawn right; frame B: the\n"
                " renderer's one frame; measured: the real program from the key to the finished screen)\n");
    std::printf("%-36s %8s %8s %10s %7s %8s\n", "transition", "frame B", "link s", "measured s", "ratio",
                "/ glyphs");
    // Entry 5 is opened twice: from a prompt that turned steady, and right after a resize's
    // repaint of menu page 1 arrived.
    for (int round = 0; round < 2; ++round) {
        bench::PtyChild child({argv[1]}, argv[2]);
        Relay relay(child.master());
        const std::string title_hints = "Press ENTER to BEGIN...";
        if (relay.until([&] { return relay.text().find(title_hints) != std::string::npos; }) < 0) {
            std::printf("the title never showed\n");
            return 1;
        }
        for (const Transition& t : ts) {
            if (round == 1 && &t == &ts[0]) continue;
            std::string what = t.what;
            if (&t == &ts[1]) {  // from the help screen to menu page 1 first
                child.send("\r");
                if (!wait_steady_menu_prompt(relay)) {
                    std::printf("menu page 1 never showed\n");
                    return 1;
                }
                what += round == 0 ? " (steady prompt)" : " (after a resize)";
                if (round == 1) {
                    const std::string page = relay.text();
                    winsize ws{25, 80, 0, 0};
                    ::ioctl(child.master(), TIOCSWINSZ, &ws);
                    // The repaint goes out whole; the key comes once the screen is back.
                    relay.until([] { return false; }, 300);
                    relay.until([&] { return relay.shows(page); });
                }
            }
            const std::string want = text_of(t.after);
            const int64_t sent = bench::now_ns();
            child.send(t.key);
            const int64_t shown = relay.until([&] { return relay.shows(want); });
            const double link_s = double(t.frame_bytes) / double(kBytesPerSecond);
            const double glyph_s = double(t.glyph_bytes) / double(kBytesPerSecond);
            const double took = shown < 0 ? -1 : double(shown - sent) / 1e9;
            std::printf("%-36s %8zu %8.2f %10.2f %7.2f %8.2f\n", what.c_str(), t.frame_bytes, link_s, took,
                        took < 0 ? 0.0 : took / link_s, took < 0 ? 0.0 : took / glyph_s);
            char goal[96];
            std::snprintf(goal, sizeof goal, "%s within 1.2 x its frame's link time", what.c_str());
            bench::goal(goal, took >= 0 && took <= 1.2 * link_s);
            auto link = [](size_t bytes) { return double(bytes) / double(kBytesPerSecond); };
            double best = 1e9;
            for (const auto& [name, bytes] : t.peers) {
                std::printf("    %-32s %8zu %8.2f %10s %7.2f\n", (name + ", one frame").c_str(), bytes, link(bytes), "",
                            took / link(bytes));
                best = std::min(best, link(bytes));
            }
            std::snprintf(goal, sizeof goal, "%.40s: at most the best peer's one frame (%.2f x)", what.c_str(),
                          took / best);
            bench::goal(goal, took >= 0 && took <= best);
        }
    }
    {
        // A terminal that answers no status request, so that the program has only the
        // kernel's buffer to go by. The far end stops reading; repaints (each resize asks
        // for one) fill the buffer, about 20 KB, until a write would wait; then F10 is
        // pressed on the title, and the program must read it at once.
        bench::PtyChild child({argv[1]}, argv[2]);
        Relay relay(child.master());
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
