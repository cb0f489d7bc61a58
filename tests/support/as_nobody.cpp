/*
 * Runs a test body without root's rights, in a forked child when the tests run as root. The
 * child's recorded failures stay in its own memory, so it reports the outcome as an exit status.
 * The parent waits for that status and turns it back into a failure of the calling test.
 */
#include "support/as_nobody.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

namespace sim {

namespace {
constexpr uid_t kNobody = 65534;
}

void run_without_root(const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0) << "fork failed";
    // The user is switched last: once setuid() has given up root, setgroups() and setgid() would
    // be refused.
    if (pid == 0) {
        // The build tree may lie in a directory only its owner can enter.
        if (::chdir("/") != 0 || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
            ::setuid(kNobody) != 0 || ::geteuid() != kNobody) {
            std::fprintf(stderr, "run_without_root: cannot become nobody\n");
            ::_exit(3);
        }
        int status = 0;
        try {
            body();
            status = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            std::fprintf(stderr, "run_without_root: the body threw\n");
            status = 2;
        }
        // _exit() skips the flush that exit() does, and with it the exit handlers inherited from
        // the parent.
        std::fflush(nullptr);
        ::_exit(status);
    }
    int status = 0;
    pid_t done;
    // A wait interrupted by a signal is begun again.
    while ((done = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ASSERT_EQ(done, pid) << "waitpid failed";
    ASSERT_TRUE(WIFEXITED(status)) << "the child run as nobody ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "as nobody (1: a check failed, see above; 2: it threw; 3: no switch)";
}

void open_to_all(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    // Replaces the mode of this directory alone; its parents must let others enter too.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

}  // namespace sim
