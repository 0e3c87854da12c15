#include "platform/qt/bus/application_instance.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/dispatch.h"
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

ApplicationInstance ApplicationInstance::start(const QStringList& uris, const QString& busAddress,
                                               std::chrono::milliseconds timeout) {
    ApplicationInstance instance;
    instance.bus_ = SessionBus::connect(busAddress);
    if (!instance.bus_) {
        logAlone(QStringLiteral("No session bus"));
        return instance;
    }
    auto service = std::make_unique<ApplicationService>(instance.bus_->connection());
    const std::shared_ptr<Clock> clock = dispatchClock();
    const TimePoint deadline = clock->now() + timeout;
    QString forwardError;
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
        case ApplicationService::Claim::ownedElsewhere: break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock->now());
        if (left.count() <= 0) break;
        const auto error = forwardToRunningInstance(instance.bus_->connection(), uris, service->busName(),
                                                    static_cast<int>(left.count()));
        if (!error) {
            instance.role_ = Role::forwarded;
            return instance;
        }
        forwardError = *error;
        // An owner that did not answer may take the files all the same (a
        // stopped one does when it goes on): they are sent again only when
        // the bus says the name has no owner, the one called having quit.
        if (instance.bus_->nameOwned(service->busName()).value_or(true)) break;
    }
    logAlone(QStringLiteral("The running instance did not answer (%1)").arg(forwardError));
    return instance;
}

}  // namespace qf
