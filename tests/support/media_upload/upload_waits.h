#pragma once

// The waits an upload announces in its system-log lines, for tests that pass
// them on the manual clock: "Needs status check after N seconds", and each
// "Retrying segment S", whose wait grows with every resend of that chunk
// (TwitterUploader::resendDelay). Fed every log line in order, it tells the
// wait a line announces. The uploader writes the line once the wait has been
// scheduled, so moving the clock on after seeing it always passes the wait.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "accounts/twitter_uploader.h"
#include "platform/core/dispatch.h"

namespace qf::test {

class UploadWaits {
public:
    std::optional<Duration> announcedBy(const std::string& line) {
        static const std::string statusCheck = "Needs status check after ";
        static const std::string resend = "Retrying segment ";
        if (line.starts_with(statusCheck)) {
            return std::chrono::seconds(std::stoll(line.substr(statusCheck.size())));
        }
        if (line.starts_with(resend)) {
            return TwitterUploader::resendDelay(++resends_[line.substr(resend.size())]);
        }
        return std::nullopt;
    }

private:
    // Resends so far, by segment.
    std::map<std::string, std::int64_t> resends_;
};

}  // namespace qf::test
