#pragma once

// Other programs run by tests: a command run to its end with its output
// collected, or a program kept running beside the test. No shell is involved:
// arguments reach the program as given.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf::test {

// Environment entries to set (or override) for the child, on top of the
// test's own environment.
using Environment = std::map<std::string, std::string>;

struct ProcessResult {
    int status = -1;  // the exit status; -1 when it did not exit normally or could not start
    std::string output;
    std::string error;
};

// Runs argv[0] (looked up on PATH) with standard input from /dev/null and
// waits for it; kills it after timeout.
ProcessResult runProcess(const std::vector<std::string>& argv, const Environment& environment = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(60));

// A program running beside the test, read line by line from its standard
// output. Its standard error is the test's, so that what it says when it
// fails (a sanitizer's report, say) shows with the test's output. Its
// standard input is /dev/null, or
// with Input::pipe a stream the test writes lines to. The destructor ends it
// (SIGTERM) and waits for it, unless it has ended already.
class ChildProcess {
public:
    enum class Input { none, pipe };

    // Null when the program cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv,
                                               const Environment& environment = {},
                                               Input input = Input::none);

    ChildProcess(pid_t pid, int output, int input = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output (without its newline); nullopt at its end or
    // when none came within timeout.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Writes text and a newline to the program's standard input (Input::pipe
    // only); false when it cannot.
    bool writeLine(const std::string& text);
    // Sends the program a signal (nothing once it has ended).
    void signal(int number);
    // Waits until the program has ended; its exit status (-1 when a signal
    // ended it), nullopt when it still runs after timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
    int output_;
    int input_;
    std::optional<int> status_;  // once it has ended
    std::string buffered_;
};

}  // namespace qf::test
