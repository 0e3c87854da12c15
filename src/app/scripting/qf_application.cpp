/*
 * Keeps the assets in a vector, newest first, plus a map from each unique ID to its current
 * position. renumber rebuilds the map after every insertion or removal, so assetIndexForUniqueID
 * and the unique-ID specifier lookup stay in step with the vector.
 */
#include "app/scripting/qf_application.h"

#include "platform/core/system_log.h"

namespace qf {

// The objects' process-wide container slot exists before the application, so
// that it is still there when the application goes (also at process exit).
QFApplication::QFApplication() { QFObject::container(); }

QFApplication::~QFApplication() { QFObject::forgetContainer(this); }

// A function-local static: it is built on the first call and destroyed at exit, when the
// destructor removes it from QFObject's container slot.
QFApplication& QFApplication::shared() {
    static QFApplication application;
    return application;
}

const std::vector<std::shared_ptr<QFAsset>>& QFApplication::assets() const {
    systemLog("Returning assets");
    return collection_;
}

void QFApplication::insertInAssets(std::shared_ptr<QFAsset> asset) {
    systemLog("Inserting asset " + asset->uniqueID() + " into collection");
    asset->setContainer(this, scripting::assetsKey);
    // Inserting at the front shifts every position by one, which is why the whole map is rebuilt.
    collection_.insert(collection_.begin(), std::move(asset));
    renumber();
}

void QFApplication::removeFromAssetsAtIndex(std::ptrdiff_t index) {
    systemLog("Removing asset at " + std::to_string(index) + " from collection");
    if (index < 0 || static_cast<std::size_t>(index) >= collection_.size()) return;
    collection_.erase(collection_.begin() + index);
    renumber();
}

std::optional<std::size_t> QFApplication::assetIndexForUniqueID(const std::string& uniqueID) const {
    const auto found = uniqueIDHash_.find(uniqueID);
    if (found == uniqueIDHash_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::vector<std::size_t>> QFApplication::indicesOfObjectsByEvaluatingObjectSpecifier(
    const ObjectSpecifier& specifier) const {
    const std::string* uniqueID = specifier.keyData.stringValue();
    if (specifier.keyForm != ObjectSpecifier::uniqueIDForm ||
        specifier.desiredClass != scripting::assetClass || !specifier.container.isNull() ||
        uniqueID == nullptr) {
        return std::nullopt;
    }
    if (const auto index = assetIndexForUniqueID(*uniqueID)) return std::vector<std::size_t>{*index};
    return std::vector<std::size_t>{};
}

void QFApplication::renumber() {
    uniqueIDHash_.clear();
    // When unique IDs repeat, the later position overwrites the earlier one, so the map points at
    // the oldest such asset.
    for (std::size_t i = 0; i < collection_.size(); ++i) uniqueIDHash_[collection_[i]->uniqueID()] = i;
}

}  // namespace qf
