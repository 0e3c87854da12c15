#include "platform/qt/bus/application_instance.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/core/system_log.h"

namespace qf {
namespace {

// In the system log, and on standard error for whoever started the launch.
void logAlone(const QString& reason) {
    const std::string line = (reason + QStringLiteral(": Quillframe runs as a lone instance")).toStdString();
    systemLog(line);
    std::fprintf(stderr, "quillframe: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace

ApplicationInstance ApplicationInstance::start(const QStringList& uris, const QString& busAddress) {
    using Clock = std::chrono::steady_clock;
    ApplicationInstance instance;
    instance.bus_ = SessionBus::connect(busAddress);
    if (!instance.bus_) {
        logAlone(QStringLiteral("No session bus"));
        return instance;
    }
    auto service = std::make_unique<ApplicationService>(instance.bus_->connection());
    QString forwardError;
    const Clock::time_point deadline = Clock::now() + forwardTimeout;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (service->claim()) {
        case ApplicationService::Claim::owned:
            instance.role_ = Role::primary;
            instance.service_ = std::move(service);
            return instance;
        case ApplicationService::Claim::failed:
            logAlone(QStringLiteral("Cannot own %1 on the session bus (%2)")
                         .arg(service->busName(), service->claimError()));
            return instance;
        case ApplicationService::Claim::ownedElsewhere: {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) break;
            if (auto error = forwardToRunningInstance(instance.bus_->connection(), uris, service->busName(),
                                                      static_cast<int>(left.count()))) {
                forwardError = *error;
                continue;  // the owner may have just quit: try to own the name once more
            }
            instance.role_ = Role::forwarded;
            return instance;
        }
        }
    }
    logAlone(QStringLiteral("The running instance did not answer (%1)").arg(forwardError));
    return instance;
}

}  // namespace qf
