#include "platform/core/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <thread>
#include <utility>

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

}  // namespace

void startProgram(const ProgramLaunch& launch, const std::shared_ptr<DispatchQueue>& queue, Task exited) {
    const auto report = [&queue](Task task) {
        if (task && queue) queue->async(std::move(task));
    };
    std::vector<std::string> words;
    words.reserve(launch.arguments.size() + 1);
    words.push_back(launch.program);
    words.insert(words.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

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
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (exited && queue) queue->async(std::move(exited));
    }).detach();
}

}  // namespace qf
