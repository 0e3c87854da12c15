#include "platform/qt/bus/application_instance.h"

#include "platform/core/system_log.h"

namespace qf {
namespace {

void logAlone(const QString& reason) {
    systemLog((reason + QStringLiteral(": Quillframe runs as a lone instance")).toStdString());
}

}  // namespace

ApplicationInstance ApplicationInstance::start(const QStringList& uris, const QString& busAddress) {
    ApplicationInstance instance;
    instance.bus_ = SessionBus::connect(busAddress);
    if (!instance.bus_) {
        logAlone(QStringLiteral("No session bus"));
        return instance;
    }
    auto service = std::make_unique<ApplicationService>(instance.bus_->connection());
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
        case ApplicationService::Claim::ownedElsewhere:
            if (auto error =
                    forwardToRunningInstance(instance.bus_->connection(), uris, service->busName())) {
                forwardError = *error;
                continue;  // the owner may have just quit: try to own the name once more
            }
            instance.role_ = Role::forwarded;
            return instance;
        }
    }
    logAlone(QStringLiteral("The running instance did not answer (%1)").arg(forwardError));
    return instance;
}

}  // namespace qf
