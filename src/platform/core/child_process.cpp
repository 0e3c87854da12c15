#include "platform/core/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "platform/core/file_descriptor.h"

namespace qf {
namespace {

struct FileActionsDeleter {
    void operator()(posix_spawn_file_actions_t* actions) const {
        ::posix_spawn_file_actions_destroy(actions);
        std::default_delete<posix_spawn_file_actions_t>()(actions);
    }
};
using FileActions = std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter>;

// Actions that put every standard stream on /dev/null; null when they cannot
// be made.
FileActions quietStreams() {
    auto actions = std::make_unique<posix_spawn_file_actions_t>();
    if (::posix_spawn_file_actions_init(actions.get()) != 0) return nullptr;
    FileActions made(actions.release());
    for (int stream : {0, 1, 2}) {
        const int mode = stream == 0 ? O_RDONLY : O_WRONLY;
        if (::posix_spawn_file_actions_addopen(made.get(), stream, "/dev/null", mode, 0) != 0) return nullptr;
    }
    return made;
}

// The program's name and arguments as posix_spawn takes them; they point
// into words.
std::vector<char*> argumentVector(const ProgramLaunch& launch, std::vector<std::string>& words) {
    words.reserve(launch.arguments.size() + 1);
    words.push_back(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// Waits for the program's end; its exit status as waitpid gives it.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

void startProgram(const ProgramLaunch& launch, const std::shared_ptr<DispatchQueue>& queue, Task exited) {
    const auto report = [&queue](Task task) {
        if (task && queue) queue->async(std::move(task));
    };
    std::vector<std::string> words;
    std::vector<char*> argv = argumentVector(launch, words);

    FileActions actions;
    if (launch.quiet && !(actions = quietStreams())) {
        report(std::move(exited));
        return;
    }
    pid_t pid = 0;
    if (::posix_spawnp(&pid, launch.program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        report(std::move(exited));
        return;
    }
    // The thread ends with the program; at exit it is let go unjoined.
    std::thread([pid, queue, exited = std::move(exited)]() mutable {
        reap(pid);
        if (exited && queue) queue->async(std::move(exited));
    }).detach();
}

std::optional<std::string> programOutput(const ProgramLaunch& launch, std::chrono::milliseconds timeout) {
    constexpr std::size_t kMostOutput = std::size_t{64} * 1024;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    FileActions actions = quietStreams();
    // Standard output into the pipe; the copy made for it is not closed on exec.
    if (!actions || ::posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), 1) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> words;
    std::vector<char*> argv = argumentVector(launch, words);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, launch.program.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    writeEnd.close();

    // Reads until the program closes its output; past the deadline, with too
    // much output or a failed read, the program is given up and killed.
    std::string output;
    bool givenUp = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!givenUp) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd wanted{readEnd.get(), POLLIN, 0};
        const int ready =
            left.count() > 0
                ? ::poll(&wanted, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)))
                : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            givenUp = ready < 0 || left.count() <= 0;
            continue;
        }
        char buffer[4096];
        const ssize_t got = ::read(readEnd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;  // the program has closed its output
        if (got > 0) output.append(buffer, static_cast<std::size_t>(got));
        givenUp = got < 0 || output.size() > kMostOutput;
    }
    if (givenUp) ::kill(pid, SIGKILL);
    const int status = reap(pid);
    if (givenUp || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

}  // namespace qf
