/*
 * Spawns the program with a merged environment, its stdout and stderr both on one pipe. Lines are
 * read from that pipe on demand with poll under a deadline, and partial lines wait in pending_
 * between calls. stop() and wait() reap the child and set pid_ to -1, which running() and the
 * destructor test.
 */
#include "player/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf::bench {

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& environment) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        // An inherited variable is dropped when any extra entry has its name, so the appended
        // extra takes its place: inherited PATH=/a with PATH=/b given leaves only PATH=/b.
        for (const std::string& extra : environment) replaced |= extra.substr(0, extra.find('=')) == name;
        if (!replaced) variables.push_back(variable);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    // These pointers point into variables and arguments, which must not change until posix_spawnp
    // has used them.
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = argv;
    std::vector<char*> args;
    args.reserve(arguments.size() + 1);
    for (auto& argument : arguments) args.push_back(argument.data());
    args.push_back(nullptr);

    int pipe[2];
    // O_CLOEXEC keeps both ends out of the child except through the dup2 onto its stdout and
    // stderr. If pipe2 fails, pid_ and output_ stay -1.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    // Taken just before the spawn, so times measured from started() include process start-up.
    started_ = Clock::now();
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    output_ = pipe[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) stop();
    if (output_ >= 0) ::close(output_);
}

std::optional<ChildProcess::Line> ChildProcess::waitForLine(const std::string& text,
                                                            std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (output_ >= 0) {
        for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
            const std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (line.find(text) != std::string::npos) return Line{line, Clock::now()};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd readable{output_, POLLIN, 0};
        // A timeout or interrupted poll loops back, and the recomputed time left ends the wait
        // once it reaches zero.
        if (::poll(&readable, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        // End of output or a read error closes the pipe, and later calls skip the loop and return
        // nullopt.
        if (got <= 0) {
            ::close(output_);
            output_ = -1;
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

long ChildProcess::residentKilobytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

int ChildProcess::stop() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    return wait();
}

int ChildProcess::wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    // Retries waitpid as long as a signal interrupts it.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qf::bench
