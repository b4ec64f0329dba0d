/*
 * Hands an address to xdg-open and turns the outcome into a Status. open() spawns the child,
 * waitForExit() polls it up to a deadline, and describeExit() words a failing status for the error
 * text. A child that outlives the wait counts as success and passes to a detached thread that
 * reaps it, so the caller is blocked for about kExitWait at most.
 */
#include "xdg_url_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

extern char** environ;

namespace talvera::qt {

namespace {

constexpr char kProgram[] = "xdg-open";
constexpr std::chrono::milliseconds kPoll{20};

// The launcher's exit, or nothing while it still runs after the wait.
std::optional<int> waitForExit(pid_t pid, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        // EINTR falls through to the deadline check and polls again. The 0 returned for any other
        // error decodes as a normal exit with code 0, so open() reports success.
        if (ended < 0 && errno != EINTR) return 0;  // reaped elsewhere: nothing to report
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(kPoll);
    }
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
            case 1:
                return "xdg-open: error in the command line";
            case 2:
                return "xdg-open: the address does not exist";
            case 3:
                return "xdg-open: no handler for the address is installed";
            case 4:
                return "xdg-open: the handler failed";
            default:
                return "xdg-open exited with status " + std::to_string(WEXITSTATUS(status));
        }
    }
    // Without WUNTRACED, waitpid reports only exits and deaths by signal, so a status that is no
    // exit carries a signal number.
    return "xdg-open ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

Status XdgUrlOpener::open(const std::string& url) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::string program(kProgram);
    // argv takes writable char pointers, so both strings are copied into locals that outlive the
    // spawn call.
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, kProgram, &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (spawned != 0) {
        return Status::failure("could not open " + url + ": " + std::strerror(spawned));
    }

    const std::optional<int> status = waitForExit(pid, kExitWait);
    if (!status) {
        // Still running: it has the address. Reap it whenever it ends, so it leaves no zombie.
        std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
        return Status::success();
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return Status::success();
    return Status::failure("could not open " + url + ": " + describeExit(*status));
}

}  // namespace talvera::qt
