#pragma once

// QFObject: the base of the application's scriptable objects. Each draws a
// unique ID, "SSO-<process id>-<n>" with n counting from 1 for the life of
// the process, and a name, "Untitled <n>" from a counter of its own, and is
// named to scripts by a unique-ID specifier in the process-wide container
// (the application, under the key "assets").
//
// Logs "new unique id ='<id>'" and "init QFObject <id>" to the system log.
// The counters and the container are process-wide and main-thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/event_descriptor.h"

namespace qf {

class QFApplication;

class QFObject {
public:
    QFObject();
    virtual ~QFObject() = default;
    QFObject(const QFObject&) = delete;
    QFObject& operator=(const QFObject&) = delete;

    const std::string& uniqueID() const { return uniqueID_; }
    void setUniqueID(std::string uniqueID) { uniqueID_ = std::move(uniqueID); }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // The container every scriptable object shares, and the key under which it
    // holds them; null and empty until first set.
    static QFApplication* container();
    static const std::string& containerProperty();
    // Stores both process-wide (each only when it differs).
    void setContainer(QFApplication* container, std::string_view property);
    // The application forgets itself as the container when it goes.
    static void forgetContainer(const QFApplication* container);

    // The object's unique-ID specifier in the container under containerProperty;
    // nullopt without a container that holds such elements.
    std::optional<ObjectSpecifier> objectSpecifier() const;

    // The next unique ID (logged).
    static std::string calculateNewUniqueID();
    // The name counter's value, which then grows by one.
    static std::uint64_t calculateNameCounter();

private:
    std::string uniqueID_;
    std::string name_;
};

}  // namespace qf
