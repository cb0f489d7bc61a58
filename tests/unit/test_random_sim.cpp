// The whole program on the virtual terminal and clock, driven by random keys at random
// moments, with its invariants checked at every wait.
//
// Each seed runs in a child process, so that a crash or a sanitizer report is a finding
// like any other. A failing seed is replayed to the event where it failed and shrunk by
// delta debugging; the shortest trace found is printed.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/data_files.h"
#include "app/menu_rows.h"
#include "console/error.h"
#include "support/app_run.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

using sim::AppRun;
using sim::Shown;

namespace {

constexpr size_t kEventsPerSeed = 100'000;

// Bytes that arrive after a pause.
struct Event {
    int64_t pause_ns;
    std::string bytes;
};

// ---------------------------------------------------------------------------------------
// Random events.

std::string fkey(int n, int mod) {  // xterm forms; mod 1 is none, 2..8 the modifier sums
    static const char finals[] = "PQRS";
    if (n <= 4) return mod == 1 ? std::string("\x1bO") + finals[n - 1] : "\x1b[1;" + std::to_string(mod) + finals[n - 1];
    static const int numbers[] = {15, 17, 18, 19, 20, 21};
    std::string num = std::to_string(numbers[n - 5]);
    return mod == 1 ? "\x1b[" + num + "~" : "\x1b[" + num + ";" + std::to_string(mod) + "~";
}

Event random_event(std::mt19937_64& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    Event e;
    // Mostly typing speed, often a person's pause, now and then long enough for the clock.
    int t = pick(100);
    e.pause_ns = t < 55   ? pick(30) * sim::ms
                 : t < 90 ? (30 + pick(2500)) * sim::ms
                 : t < 99 ? (2500 + pick(10000)) * sim::ms
                          : (12 + pick(50)) * sim::sec;

    static const char* const editing[] = {
        "\x7f",      "\x08",      "\t",        "\x1b[3~",   "\x1b[2~",    "\x1b[H",     "\x1b[F",
        "\x1b[D",    "\x1b[C",    "\x1b[A",    "\x1b[B",    "\x1b[1;5D",  "\x1b[1;5C",  "\x1b[1;5F",
        "\x15",      "\x05",      "\x0b",      "\x12",      "\n",         "\x02",       "\x06",
        "\x1b[5~",   "\x1b[6~",   "\x1b[Z",    "\x1bOH",    "\x1bOF",     "\x0e",       "\x1c"};
    static const char* const other_terminals[] = {"\x1b[11~", "\x1b[12~", "\x1b[[A", "\x1b[[B",
                                                  "\x1b[34~", "\x1b[21^", "\x1b\x1b[21~", "\x1b[21$"};
    int k = pick(100);
    if (k < 25) {
        e.bytes = std::string(1, static_cast<char>('0' + pick(10)));
    } else if (k < 37) {
        e.bytes = std::to_string(1 + pick(39)) + "\r";  // an answer a person would type
    } else if (k < 55) {
        e.bytes = "\r";
    } else if (k < 59) {
        e.bytes = "\x1b";
    } else if (k < 70) {
        e.bytes = editing[pick(std::size(editing))];
    } else if (k < 86) {
        static const int keys[] = {1, 2, 10};
        e.bytes = fkey(keys[pick(3)], pick(3) == 0 ? 2 + pick(7) : 1);
    } else if (k < 88) {
        e.bytes = other_terminals[pick(std::size(other_terminals))];
    } else if (k < 97) {
        int n = 1 + pick(8);
        for (int i = 0; i < n; ++i) e.bytes += static_cast<char>(pick(256));
    }  // else only a pause
    return e;
}

std::vector<Event> events_for_seed(uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<Event> events(kEventsPerSeed);
    for (Event& e : events) e = random_event(rng);
    return events;
}

// ---------------------------------------------------------------------------------------
// Which screen is showing.

// A menu page moved up by its answer line: a long answer and "Redo from start" scroll
// rows 1 to 24, so the page's table stands higher than where it was drawn.
// Gives the page, or 0.
int scrolled_menu(const console::Screen& s) {
    for (int page = 1; page <= 3; ++page) {
        const std::vector<std::string> rows = app::menu_rows(page);
        for (int up = 1; up < static_cast<int>(rows.size()) + 2; ++up) {
            int matched = 0;
            bool all = true;
            for (size_t i = 0; i < rows.size() && all; ++i) {
                int row = 3 + static_cast<int>(i) - up;
                if (row < 1) continue;
                all = sim::row_text(s, row) == rows[i];
                ++matched;
            }
            if (all && matched > 0) return page;
        }
    }
    return 0;
}

bool screen_holds(const console::Screen& s, std::string_view text) {
    for (int row = 1; row <= console::Screen::rows; ++row)
        if (sim::row_text(s, row).find(text) != std::string::npos) return true;
    return false;
}

enum class Ending { none, break_key, fatal };

// "*Break*" is written where the entry ended, so it may wrap from column 80 to the start
// of another row (not always the next one: row 25 never scrolls).
bool break_written(const console::Screen& s) {
    static const std::string word = "*Break*";
    if (screen_holds(s, word)) return true;
    for (size_t k = 1; k < word.size(); ++k) {
        bool head = false, tail = false;
        for (int row = 1; row <= console::Screen::rows; ++row) {
            head = head || sim::row_text(s, row).ends_with(word.substr(0, k));
            tail = tail || sim::row_text(s, row).starts_with(word.substr(k));
        }
        if (head && tail) return true;
    }
    return false;
}

// The last words before the process ends: Ctrl+C's, or the untrapped error's.
Ending ending_shown(const console::Screen& s) {
    if (!screen_holds(s, "Hit any key to return to system")) return Ending::none;
    if (break_written(s)) return Ending::break_key;
    if (screen_holds(s, " in line 0 of module TOLVANES at address ")) return Ending::fatal;
    return Ending::none;
}

// ---------------------------------------------------------------------------------------
// One run over a list of events.

struct Failure {
    size_t event;  // events given to the program (the last maybe still due) when it failed
    std::string what;
};

class Runner {
public:
    // progress, when given, follows the events given so far, also across a crash.
    Runner(const std::vector<Event>& events, size_t* progress, std::filesystem::path data_dir = {})
        : events_(events), progress_(progress), data_dir_(std::move(data_dir)) {}

    std::optional<Failure> run() {
        while (!failure_ && (next_ < events_.size() || pending_)) {
            auto r = std::make_unique<AppRun>(data_dir_);
            run_ = r.get();
            last_key_wait_ = 0;
            r->host.limit_ns = INT64_MAX;
            r->host.on_wait = [this] { at_wait(); };
            try {
                r->run();
            } catch (const Finished&) {
            } catch (const std::exception& e) {
                fail(std::string("exception: ") + e.what());
            } catch (const console::ConsoleError& e) {
                fail("console error escaped the flow: " + std::to_string(e.code));
            }
            if (!failure_ && r->exited()) check_exit(*r);
            pending_ = false;
        }
        return failure_;
    }

    size_t exits[3] = {};  // by the exit screen, Ctrl+C, the fatal ending
    size_t key_waits = 0;
    std::vector<size_t> screens_at_key_waits = std::vector<size_t>(10);

private:
    struct Finished {};

    void fail(std::string what) {
        if (!failure_) failure_ = Failure{next_, std::move(what)};
    }

    void at_wait() {
        sim::Host& h = run_->host;
        if (pending_ && h.monotonic_ns() >= due_) {  // it has arrived
            pending_ = false;
            last_key_wait_ = std::max(last_key_wait_, due_);
        }
        const console::Screen& s = run_->screen();
        if (run_->con.files().open_count() > 1) fail("more than one file open");
        if (s.row() < 1 || s.row() > 25 || s.col() < 1 || s.col() > 81) fail("cursor out of range");
        if (s.fg() < 0 || s.fg() > 31 || s.bg() < 0 || s.bg() > 15 || s.border() < 0 || s.border() > 15)
            fail("colours out of range");
        if (h.waiting_for_key()) {
            ++key_waits;
            last_key_wait_ = h.monotonic_ns();
            if (s.version() != classified_version_) {
                classified_version_ = s.version();
                classified_ = classify(s);
            }
            Shown now = classified_;
            // A data file's own control codes and long lines may move the reader's page; the
            // reading holds its data file open.
            if (now == Shown::other && !data_dir_.empty() && run_->con.files().is_open(app::passage_file))
                now = Shown::reader;
            ++screens_at_key_waits[static_cast<size_t>(now)];
            if (now == Shown::other) fail("a key wait on a screen that is none of the program's:\n" + dump(s));
        }
        // No screen keeps the user longer than a pause and a window's opening before it
        // waits for keys again.
        if (h.monotonic_ns() - last_key_wait_ > 60 * sim::sec) fail("no key wait for a minute: a hang");
        // A wait that lets no time pass and takes no input, again and again, is a spin.
        if (h.monotonic_ns() == last_now_) {
            if (++still_waits_ > 100'000) fail("the program spins without time passing");
        } else {
            last_now_ = h.monotonic_ns();
            still_waits_ = 0;
        }
        if (failure_) throw Finished{};

        // The next event is scheduled once the one before has arrived.
        if (!pending_) {
            if (next_ == events_.size()) throw Finished{};
            const Event& e = events_[next_++];
            if (progress_) *progress_ = next_;
            due_ = h.monotonic_ns() + e.pause_ns;
            h.at(due_, e.bytes);
            pending_ = true;
        }
    }

    // The program's screens; a scrolled menu page counts as its page, and the last words
    // before the end as none.
    static Shown classify(const console::Screen& s) {
        Shown now = sim::shown(s);
        if (now == Shown::other) {
            if (int page = scrolled_menu(s)) now = static_cast<Shown>(static_cast<int>(Shown::menu_1) + page - 1);
        }
        if (now == Shown::other && ending_shown(s) != Ending::none) now = Shown::none;
        return now;
    }

    void check_exit(const AppRun& r) {
        const console::Screen& s = r.screen();
        Ending e = sim::shown(s) == Shown::exit ? Ending::none : ending_shown(s);
        if (r.exit_status != 0) fail("exit status " + std::to_string(r.exit_status));
        else if (sim::shown(s) != Shown::exit && e == Ending::none)
            fail("the program ended on a screen that is not an ending:\n" + dump(s));
        ++exits[static_cast<int>(e)];
    }

    static std::string dump(const console::Screen& s) {
        std::string out;
        for (int row = 1; row <= console::Screen::rows; ++row) out += sim::row_text(s, row) + "\n";
        return out;
    }

    const std::vector<Event>& events_;
    size_t* progress_;
    std::filesystem::path data_dir_;
    AppRun* run_ = nullptr;
    size_t next_ = 0;
    bool pending_ = false;
    int64_t due_ = 0;
    int64_t last_now_ = -1;
    int still_waits_ = 0;
    int64_t last_key_wait_ = 0;  // or the last arrival of keys, if later
    uint64_t classified_version_ = UINT64_MAX;
    Shown classified_ = Shown::none;
    std::optional<Failure> failure_;
};

// ---------------------------------------------------------------------------------------
// Isolation and shrinking.

struct Outcome {
    bool failed = false;
    size_t event = 0;
    std::string what;
    std::string stats;
};

// Runs the events in a child process: a crash, a hang or a sanitizer report fails too.
Outcome run_isolated(const std::vector<Event>& events, bool quiet, const std::filesystem::path& data_dir = {}) {
    int fds[2];
    if (pipe(fds) != 0) return {true, 0, "pipe failed", {}};
    void* shared = mmap(nullptr, sizeof(size_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return {true, 0, "mmap failed", {}};
    auto* progress = static_cast<size_t*>(shared);
    *progress = 0;
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (quiet) {
            FILE* null = fopen("/dev/null", "w");
            if (null) dup2(fileno(null), 2);
        }
        alarm(600);  // a hang ends as SIGALRM
        Runner runner(events, progress, data_dir);
        std::optional<Failure> f = runner.run();
        if (!f && __lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0)
            f = Failure{events.size(), "memory leaked"};
        std::string report = f ? std::to_string(f->event) + "\n" + f->what : "";
        if (!f) {
            report = "exits by the exit screen " + std::to_string(runner.exits[0]) + ", by Ctrl+C " +
                     std::to_string(runner.exits[1]) + ", by the fatal ending " + std::to_string(runner.exits[2]) +
                     "; key waits " + std::to_string(runner.key_waits) +
                     ", screens at key waits:";
            for (int i = 0; i < 10; ++i)
                if (runner.screens_at_key_waits[i] != 0)
                    report += std::string(" ") + sim::name_of(static_cast<Shown>(i)) + " " +
                              std::to_string(runner.screens_at_key_waits[i]);
        }
        for (size_t off = 0; off < report.size();) {
            ssize_t n = write(fds[1], report.data() + off, report.size() - off);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        _exit(f ? 1 : 0);
    }
    close(fds[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome o;
    struct Unmap {
        void* p;
        ~Unmap() { munmap(p, sizeof(size_t)); }
    } unmap{shared};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        o.stats = report;
        return o;
    }
    o.failed = true;
    if (size_t nl = report.find('\n'); nl != std::string::npos) {
        o.event = std::stoul(report.substr(0, nl));
        o.what = report.substr(nl + 1);
    } else if (WIFSIGNALED(status)) {
        o.event = *progress;
        o.what = "killed by signal " + std::to_string(WTERMSIG(status));
    } else {
        o.event = *progress;
        o.what = "ended with status " + std::to_string(WEXITSTATUS(status)) + " (a sanitizer report)";
    }
    return o;
}

std::string kind_of(const std::string& what) { return what.substr(0, what.find_first_of(":\n")); }

// Delta debugging: drops chunks of events while the same kind of failure remains.
std::vector<Event> shrink(std::vector<Event> events, const std::string& kind, const std::filesystem::path& data_dir) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    size_t chunks = 2;
    while (events.size() >= 2 && std::chrono::steady_clock::now() < give_up) {
        size_t size = (events.size() + chunks - 1) / chunks;
        bool removed = false;
        for (size_t start = 0; start < events.size(); start += size) {
            std::vector<Event> rest(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(start));
            rest.insert(rest.end(), events.begin() + static_cast<std::ptrdiff_t>(std::min(start + size, events.size())),
                        events.end());
            Outcome o = run_isolated(rest, true, data_dir);
            if (o.failed && kind_of(o.what) == kind) {
                rest.resize(std::min(rest.size(), o.event));
                events = std::move(rest);
                chunks = std::max<size_t>(chunks - 1, 2);
                removed = true;
                break;
            }
        }
        if (!removed) {
            if (size == 1) break;
            chunks = std::min(chunks * 2, events.size());
        }
    }
    return events;
}

std::string readable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 0x1b) out += "\\e";
        else if (c == '\r') out += "\\r";
        else if (c >= 0x20 && c < 0x7f && c != '\\') out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

void run_seed(uint64_t seed, const std::filesystem::path& data_dir = {}) {
    std::vector<Event> events = events_for_seed(seed);
    Outcome o = run_isolated(events, false, data_dir);
    if (!o.failed) {
        std::printf("seed %llu: %zu events; %s\n", static_cast<unsigned long long>(seed), events.size(), o.stats.c_str());
        return;
    }
    events.resize(std::min(events.size(), o.event));
    std::vector<Event> shortest = shrink(events, kind_of(o.what), data_dir);
    std::string trace;
    for (const Event& e : shortest)
        trace += "  after " + std::to_string(e.pause_ns / sim::ms) + " ms: \"" + readable(e.bytes) + "\"\n";
    ADD_FAILURE() << "seed " << seed << " failed after " << o.event << " events: " << o.what << "\nshortest trace ("
                  << shortest.size() << " events, each after a virtual pause):\n"
                  << trace;
}

class RandomSimulation : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomSimulation, KeepsItsInvariants) { run_seed(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSimulation, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "seed_" + std::to_string(info.param); });

// Data files of random lines: the writing rules' control codes, NULs, a rare Ctrl+Z,
// lines longer than a text may be, keys missing, passages without their END.
void write_hostile_data(const sim::DataDir& dir, uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint64_t>(n)); };
    static const char controls[] = {0, 7, 8, 9, 10, 11, 12, 27, 28, 29, 30, 31, 1, 4};
    for (std::string_view name : app::data_file_names) {
        std::string file;
        for (const app::CatalogueEntry& e : app::catalogue()) {
            if (e.data_file != name) continue;
            if (pick(10) != 0) file += std::string(e.key_line) + "\r\n";
            int lines = pick(60);
            for (int l = 0; l < lines; ++l) {
                static const char* const starts[] = {"Matthew ", "Mark ", "Luke ", "", "END", "Q1:"};
                std::string line = starts[pick(6)];
                int len = pick(300) == 0 ? 32760 + pick(16) : pick(120);
                for (int i = 0; i < len; ++i)
                    line += pick(10) == 0 ? controls[pick(std::size(controls))] : static_cast<char>(32 + pick(224));
                file += line + (pick(20) == 0 ? "\n" : "\r\n");
            }
            if (pick(8) != 0) file += "END\r\n";
        }
        if (pick(4) == 0) file.insert(static_cast<size_t>(pick(static_cast<int>(file.size()) + 1)), 1, '\x1a');
        dir.write(std::string(name), file);
    }
}

TEST(RandomSimulationOnHostileData, Seed4) {
    sim::DataDir dir;
    write_hostile_data(dir, 4);
    run_seed(4, dir.path());
}

}  // namespace
