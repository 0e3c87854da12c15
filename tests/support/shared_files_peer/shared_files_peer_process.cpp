/*
 * Drives a peer process over its input and output pipes, one line per command and one line per
 * answer. Answers are read in the order commands were sent, so each send must be matched by
 * exactly one answer call.
 */
#include "support/shared_files_peer/shared_files_peer_process.h"

#include <stdexcept>

namespace qf::test {

SharedFilesPeer::SharedFilesPeer(const std::filesystem::path& settings) {
    std::vector<std::string> argv{QF_SHARED_FILES_PEER};
    // Without an argument, the peer opens the standard settings file.
    if (!settings.empty()) argv.push_back(settings.string());
    process_ = ChildProcess::start(argv, {}, ChildProcess::Input::pipe);
    if (!process_) throw std::runtime_error("the shared-files peer did not start");
    // The peer prints "ready" once it has read its settings; any other first line throws.
    if (answer() != "ready") throw std::runtime_error("the shared-files peer is not ready");
}

std::string SharedFilesPeer::ask(const std::string& command) {
    send(command);
    return answer();
}

void SharedFilesPeer::send(const std::string& command) {
    if (!process_->writeLine(command)) throw std::runtime_error("the shared-files peer took no command");
}

std::string SharedFilesPeer::answer() {
    // Waiting up to 60 s for each answer; a timeout or the end of output throws.
    auto line = process_->readLine(std::chrono::seconds(60));
    if (!line) throw std::runtime_error("the shared-files peer did not answer");
    return *line;
}

std::vector<std::string> atOnce(std::initializer_list<std::pair<SharedFilesPeer*, std::string>> commands) {
    // All commands go out before any answer is read, so the peers work at the same time; the
    // answers come back in command order.
    for (const auto& [peer, command] : commands) peer->send(command);
    std::vector<std::string> answers;
    for (const auto& [peer, command] : commands) answers.push_back(peer->answer());
    return answers;
}

}  // namespace qf::test
