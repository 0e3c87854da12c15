#include "window/preferences_opener.h"

#include <utility>

namespace qf {
namespace {

PreferencesOpener& installedOpener() {
    static PreferencesOpener opener;
    return opener;
}

}  // namespace

void setPreferencesOpener(PreferencesOpener opener) { installedOpener() = std::move(opener); }

void openPreferences(const std::string& pane) {
    // A copy: the opener may install another while it runs.
    if (const PreferencesOpener opener = installedOpener()) opener(pane);
}

}  // namespace qf
