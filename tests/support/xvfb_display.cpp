/*
 * Finds the Xvfb executable on PATH, starts it with its display number reported through a pipe,
 * and keeps the server's pid and ":N" display name. The constructor blocks until the server writes
 * that number or closes the pipe, and display_ stays empty on any failure. The destructor sends
 * SIGTERM and reaps the server whenever a pid was obtained.
 */
#include "support/xvfb_display.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf::test {

// Splits PATH on ':' and tries each folder in turn: "/usr/bin:/bin" tries "/usr/bin/Xvfb" (at 0,
// end 8), then "/bin/Xvfb" (at 9, end 13), then stops at 14. Because the loop runs while at <=
// size, an empty entry or a trailing ':' tries "/Xvfb".
std::string XvfbDisplay::executable() {
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', at), folders.size());
        std::string candidate = folders.substr(at, end - at) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

XvfbDisplay::XvfbDisplay() {
    const std::string xvfb = executable();
    // O_CLOEXEC keeps the read end out of the server.
    int pipe[2];
    if (xvfb.empty() || ::pipe2(pipe, O_CLOEXEC) != 0) return;
    // -displayfd: the server writes its display number there when ready.
    std::vector<std::string> arguments = {
        xvfb, "-displayfd", std::to_string(pipe[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto itself keeps the write end open across exec.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], pipe[1]);
    // Discards the server's diagnostics.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, xvfb.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // The write end is already closed in this process, so a failed spawn only has to close the
    // read end.
    if (spawned != 0) {
        pid_ = -1;
        ::close(pipe[0]);
        return;
    }
    // Reads one byte at a time up to the newline, or up to end of file if the server exits without
    // reporting. In that case number is empty, display_ stays empty, and pid_ still lets the
    // destructor reap the process.
    std::string number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (!number.empty()) display_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
    // pid_ is -1 when the spawn failed or never ran.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Retries waitpid when a signal interrupts it, so the server is reaped before the object goes.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace qf::test
