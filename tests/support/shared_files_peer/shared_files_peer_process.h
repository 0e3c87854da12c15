#pragma once

// The tests' side of the shared-files peer (shared_files_peer.cpp): another
// instance of the application, in a process of its own, writing the settings,
// the accounts and the history when told to.

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

namespace qf::test {

class SharedFilesPeer {
public:
    // Starts a peer on the settings file (the standard one when empty) and
    // waits until it has read it. Throws when it cannot.
    explicit SharedFilesPeer(const std::filesystem::path& settings = {});

    // Sends a command and returns its answer.
    std::string ask(const std::string& command);
    // Sends a command without waiting for its answer.
    void send(const std::string& command);
    // The answer to the earliest command sent whose answer has not been read.
    std::string answer();

private:
    std::unique_ptr<ChildProcess> process_;
};

// Sends each peer its command before reading any answer, so that the
// commands run at the same moment; the answers, in order.
std::vector<std::string> atOnce(std::initializer_list<std::pair<SharedFilesPeer*, std::string>> commands);

}  // namespace qf::test
