#pragma once

// QFApplication: the root of the application's scripting object model. It
// holds the element "assets", newest first, and finds an asset by its unique
// ID. The running application has one, QFApplication::shared(); it is not a
// scriptable object itself, so its specifier is none.
//
// Logs "Returning assets", "Inserting asset <id> into collection" and
// "Removing asset at <index> from collection" to the system log. Main thread.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scripting/qf_asset.h"
#include "app/scripting/scripting_definition.h"

namespace qf {

class QFApplication {
public:
    static constexpr FourCharCode classCode = scripting::applicationClass;

    QFApplication();
    ~QFApplication();
    QFApplication(const QFApplication&) = delete;
    QFApplication& operator=(const QFApplication&) = delete;

    // The running application's object model.
    static QFApplication& shared();

    std::optional<ObjectSpecifier> objectSpecifier() const { return std::nullopt; }

    // The element "assets" (logged).
    const std::vector<std::shared_ptr<QFAsset>>& assets() const;
    // Adds asset in front, with this application as every object's container.
    void insertInAssets(std::shared_ptr<QFAsset> asset);
    // Removes the asset at index; an index outside the list removes nothing.
    void removeFromAssetsAtIndex(std::ptrdiff_t index);
    // The current position of the asset with uniqueID.
    std::optional<std::size_t> assetIndexForUniqueID(const std::string& uniqueID) const;

    // A unique-ID specifier of an asset of this application: the position of
    // that asset, or none when no asset has the ID. Nullopt for any other
    // specifier (it is not evaluated here).
    std::optional<std::vector<std::size_t>> indicesOfObjectsByEvaluatingObjectSpecifier(
        const ObjectSpecifier& specifier) const;

private:
    void renumber();

    std::vector<std::shared_ptr<QFAsset>> collection_;
    std::map<std::string, std::size_t> uniqueIDHash_;  // unique ID → position in collection_
};

}  // namespace qf
