/*
 * Keeps the state that all QFObjects share (the container application, its element key, the
 * process ID and two counters) in one lazily built struct, and builds each object's unique ID and
 * default name from it. The constructor draws an ID and then a name. objectSpecifier reads the
 * container at call time, so it gives nullopt until setContainer has run and after
 * forgetContainer.
 */
#include "app/scripting/qf_object.h"

#include <unistd.h>

#include "app/scripting/qf_application.h"
#include "app/scripting/scripting_definition.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

// Process-wide; main thread only.
struct Shared {
    QFApplication* container = nullptr;
    std::string containerProperty;
    // Read once, so every ID in this process carries the same process ID.
    std::optional<pid_t> processID;  // read at the first unique ID
    std::int64_t uniqueIDCounter = 1;
    std::uint64_t nameCounter = 1;
};

// A function-local static is built on its first call, so no other file's static initialisation can
// see it unbuilt.
Shared& shared() {
    static Shared values;
    return values;
}

}  // namespace

// In process 412, the first object gets "SSO-412-1" and "Untitled 1". The counters are separate,
// so setUniqueID does not move the name counter.
QFObject::QFObject() : uniqueID_(calculateNewUniqueID()) {
    name_ = "Untitled " + std::to_string(calculateNameCounter());
    systemLog("init QFObject " + uniqueID_);
}

QFApplication* QFObject::container() { return shared().container; }

const std::string& QFObject::containerProperty() { return shared().containerProperty; }

void QFObject::setContainer(QFApplication* container, std::string_view property) {
    Shared& values = shared();
    if (values.container != container) values.container = container;
    if (values.containerProperty != property) values.containerProperty = std::string(property);
}

// Clears only when the stored container is this one, so an older application going away leaves a
// newer container in place.
void QFObject::forgetContainer(const QFApplication* container) {
    if (shared().container == container) shared().container = nullptr;
}

std::optional<ObjectSpecifier> QFObject::objectSpecifier() const {
    const QFApplication* holder = container();
    if (holder == nullptr) return std::nullopt;
    // Gives nullopt unless the application class holds elements under the stored key.
    return scripting::uniqueIDSpecifier(QFApplication::classCode, holder->objectSpecifier(),
                                        containerProperty(), uniqueID_);
}

std::string QFObject::calculateNewUniqueID() {
    Shared& values = shared();
    if (!values.processID) values.processID = ::getpid();
    std::string uniqueID =
        "SSO-" + std::to_string(*values.processID) + "-" + std::to_string(values.uniqueIDCounter++);
    systemLog("new unique id ='" + uniqueID + "'");
    return uniqueID;
}

std::uint64_t QFObject::calculateNameCounter() { return shared().nameCounter++; }

}  // namespace qf
