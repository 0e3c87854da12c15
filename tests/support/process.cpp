/*
 * Starts programs with posix_spawnp, giving them the test's environment merged with extra entries,
 * and wires their standard streams to pipes or a socket. runProcess drains output and error with
 * poll until both reach end of file or a deadline passes. At that deadline it kills the child and
 * allows one more second to drain. ChildProcess holds a pid and descriptors for reading and
 * writing lines. It keeps the exit status once waitpid reaps the child, so later signals and the
 * destructor skip that pid.
 */
#include "support/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qf::test {
namespace {

using Clock = std::chrono::steady_clock;

// Parses environ into a map so that extra entries replace same-named ones. Entries without '=' are
// dropped, and the result comes out sorted by name.
std::vector<std::string> mergedEnvironment(const Environment& extra) {
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const auto equals = text.find('=');
        if (equals != std::string::npos) all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : extra) all[name] = value;
    std::vector<std::string> merged;
    for (const auto& [name, value] : all) {
        std::string entry = name;
        entry += '=';
        entry += value;
        merged.push_back(std::move(entry));
    }
    return merged;
}

// The pointers point into the strings' own buffers, so texts must outlive the result and stay
// unchanged while it is used. The trailing nullptr ends the array as exec expects.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Starts argv with standard input from inputFd (-1: /dev/null), standard
// output to outputFd and standard error to errorFd (-1: /dev/null). -1 when
// it cannot start.
pid_t spawn(const std::vector<std::string>& argv, const Environment& environment, int outputFd, int errorFd,
            int inputFd = -1) {
    // Copied because posix_spawnp takes non-const char pointers, which pointers() takes from
    // mutable strings.
    std::vector<std::string> arguments = argv;
    std::vector<std::string> variables = mergedEnvironment(environment);
    auto argumentPointers = pointers(arguments);
    auto variablePointers = pointers(variables);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    ::posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    if (errorFd >= 0) {
        ::posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
    } else {
        ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                                      variablePointers.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number rather than setting errno; any nonzero value means
    // there is no child.
    return failed == 0 ? pid : -1;
}

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& environment,
                         std::chrono::milliseconds timeout) {
    ProcessResult result;
    int output[2];
    int error[2];
    // O_CLOEXEC keeps the pipe ends out of the child. The dup2 file actions still hand it the
    // write ends as descriptors 1 and 2, because dup2 clears close-on-exec on the copy.
    if (::pipe2(output, O_CLOEXEC) != 0) return result;
    if (::pipe2(error, O_CLOEXEC) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return result;
    }
    // The parent closes its write ends right after spawning, so its read ends see end of file once
    // the child and whatever it started close theirs.
    const pid_t pid = spawn(argv, environment, output[1], error[1]);
    ::close(output[1]);
    ::close(error[1]);
    if (pid < 0) {
        ::close(output[0]);
        ::close(error[0]);
        result.error = "cannot start " + argv.at(0);
        return result;
    }
    auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.error};
    // Counts the streams not yet at end of file. A finished stream's fd becomes -1, which poll
    // skips.
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // On the first expiry the child is killed and one more second is allowed to drain. On the
        // second expiry the loop gives up.
        if (left.count() <= 0) {
            if (killed) break;  // something the program started still holds its output
            ::kill(pid, SIGKILL);
            killed = true;
            deadline = Clock::now() + std::chrono::seconds(1);
            continue;
        }
        // A signal interrupting poll just retries; any other poll error stops reading.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // A read of 0 is end of file, and an error other than EINTR is treated the same: that
            // stream is closed and no longer counted.
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A killed child reports -1 even if it managed to exit normally after the kill.
    result.status = killed ? -1 : exitStatus(status);
    return result;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& argv,
                                                  const Environment& environment, Input input) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) return nullptr;
    // A socket rather than a pipe: writing to a program that has ended fails
    // instead of raising SIGPIPE in the test.
    int feed[2] = {-1, -1};
    if (input == Input::pipe && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) != 0) {
        ::close(output[0]);
        ::close(output[1]);
        return nullptr;
    }
    // Without Input::pipe, feed[0] is -1, which makes spawn open /dev/null as standard input.
    const pid_t pid = spawn(argv, environment, output[1], STDERR_FILENO, feed[0]);
    ::close(output[1]);
    // The parent closes the child's socket end so that the child sees end of input once the test's
    // end closes.
    if (feed[0] >= 0) ::close(feed[0]);
    if (pid < 0) {
        ::close(output[0]);
        if (feed[1] >= 0) ::close(feed[1]);
        return nullptr;
    }
    return std::make_unique<ChildProcess>(pid, output[0], feed[1]);
}

ChildProcess::ChildProcess(pid_t pid, int output, int input) : pid_(pid), output_(output), input_(input) {}

ChildProcess::~ChildProcess() {
    // Closing input first lets a child that reads standard input see its end. An unreaped child
    // then gets SIGTERM and a blocking waitpid.
    if (input_ >= 0) ::close(input_);
    if (!status_) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    ::close(output_);
}

bool ChildProcess::writeLine(const std::string& text) {
    if (input_ < 0) return false;
    const std::string line = text + "\n";
    std::size_t done = 0;
    while (done < line.size()) {
        // MSG_NOSIGNAL makes writing to an ended reader fail with EPIPE instead of raising
        // SIGPIPE. Partial sends loop until the whole line is out.
        const ssize_t written = ::send(input_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

void ChildProcess::signal(int number) {
    if (!status_) ::kill(pid_, number);
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!status_) {
        int status = 0;
        // WNOHANG returns 0 while the child runs, so this polls every 2 ms until the deadline. An
        // error other than EINTR records -1 as the status.
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            status_ = exitStatus(status);
        } else if (ended < 0 && errno != EINTR) {
            status_ = -1;
        } else if (Clock::now() >= deadline) {
            return std::nullopt;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return status_;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        // Buffered whole lines are returned before reading more. An unterminated tail stays in
        // buffered_ across calls, including when end of output returns nullopt.
        const auto newline = buffered_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffered_.substr(0, newline);
            buffered_.erase(0, newline + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd fd{output_, POLLIN, 0};
        // The wait is the time left, so several partial reads together still keep to one timeout.
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[4096];
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        buffered_.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace qf::test
