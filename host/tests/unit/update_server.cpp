/*
 * Starts a node script as a child process, learns its addresses and CA file from one JSON line on
 * its standard output, and ends it again. The constructor returns only after that line has been
 * read and the CA loaded, so the getters are filled from then on. The write end of the child's
 * standard input stays open while the object lives, because the script is started with
 * --exit-with-stdin. Both the destructor and a failing constructor clean up through stop().
 */
#include "update_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace talvera::testing {
namespace {

// The first line the child writes, or an error after the time-out.
std::string readLine(int fd, int timeoutMs) {
    std::string line;
    char c = 0;
    while (true) {
        pollfd ready{fd, POLLIN, 0};
        // The time-out starts anew for each byte, so it bounds silence, not the whole line. Zero
        // (time-out) and -1 (error) both throw.
        if (poll(&ready, 1, timeoutMs) <= 0) throw std::runtime_error("update server: no answer");
        // A return of 0 means the child closed its output; what it wrote so far goes into the
        // message.
        if (read(fd, &c, 1) != 1) throw std::runtime_error("update server ended: " + line);
        if (c == '\n') return line;
        line += c;
    }
}

}  // namespace

UpdateServer::UpdateServer(const std::filesystem::path& manifest) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    std::vector<std::string> args = {"node", TALVERA_UPDATE_SERVER_SCRIPT, "--dir",
                                     (dir_.path() / "certs").string(), "--exit-with-stdin"};
    if (!manifest.empty()) args.insert(args.end(), {"--manifest", manifest.string()});
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change until the spawn is done.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made by dup2 lack close-on-exec, so the child keeps just these two, while the
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    // With this copy left open, readLine would not see the end of the output when the child dies.
    close(fromChild[1]);
    stdinPipe_ = toChild[1];
    if (spawned != 0) pid_ = -1;

    try {
        if (pid_ < 0) throw std::runtime_error("cannot start node");
        const auto started = nlohmann::json::parse(readLine(fromChild[0], 30000));
        base_ = started.at("base");
        untrustedBase_ = started.at("untrustedBase");
        std::ifstream ca(started.at("ca").get<std::string>());
        caPem_.assign(std::istreambuf_iterator<char>(ca), {});
    } catch (...) {
        close(fromChild[0]);
        // A destructor does not run for an object whose constructor throws, so the child must be
        // ended here.
        stop();
        throw;
    }
    close(fromChild[0]);
}

UpdateServer::~UpdateServer() { stop(); }

void UpdateServer::stop() {
    if (stdinPipe_ >= 0) close(stdinPipe_);
    stdinPipe_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Collects the ended child, which would otherwise remain as a zombie.
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
}

}  // namespace talvera::testing
