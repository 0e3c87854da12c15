// Another instance of the application, as far as the files that instances in
// two sessions of the user share go: the settings (through user defaults and
// the accounts facade) and the history. Tests run two side by side and have
// them write at the same moment. The settings file is the first argument, or
// the standard one without it. Commands come on standard input, one a line,
// and each prints one line once it is done; "ready" comes first, once the
// settings are read.
//
//   set KEY VALUE        sets the text VALUE under KEY → "done"
//   append KEY VALUE     adds VALUE to the list under KEY as the file holds it
//                        (UserDefaults::update) → "done"
//   refresh              takes in what another process wrote → "done"
//   keys                 → the keys of the persistent domain, sorted, one
//                        space between each
//   store NAME           stores the account NAME (Twitter::storeAccount)
//                        → "done"
//   remove NAME          removes it (Twitter::removeAccount) → "done"
//   accounts             → the stored screen names, in order, one space
//                        between each
//   history FILE MOVIE   adds MOVIE's entry to the history FILE
//                        (History::addEntry) → "done", or "failed <reason>"
//   repeat N COMMAND     runs COMMAND N times, each "#" in it replaced by the
//                        count from 0 → what its last run printed
//
// An unknown command prints "unknown"; the peer ends with its input.

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "accounts/twitter.h"
#include "platform/core/dispatch.h"
#include "platform/core/user_defaults.h"
#include "window/history_file.h"

namespace {

using namespace qf;

std::string joined(const auto& items, const auto& text) {
    std::string line;
    for (const auto& item : items) {
        if (!line.empty()) line += ' ';
        line += text(item);
    }
    return line;
}

std::string run(UserDefaults& defaults, const std::string& command) {
    std::istringstream words(command);
    std::string verb;
    words >> verb;
    std::string first;
    std::string second;
    words >> first >> second;
    if (verb == "set") {
        defaults.set(first, second);
    } else if (verb == "append") {
        defaults.update(first, [&second](const PropertyValue* stored) {
            PropertyValue::Array list = stored && stored->array() ? *stored->array() : PropertyValue::Array();
            list.emplace_back(second);
            return std::optional<PropertyValue>(std::move(list));
        });
    } else if (verb == "refresh") {
        defaults.refresh();
    } else if (verb == "keys") {
        return joined(defaults.persistentDomain(), [](const auto& entry) { return entry.first; });
    } else if (verb == "store") {
        Twitter::storeAccount(std::make_shared<TwitterAccount>(first + "-key", first + "-secret", first));
    } else if (verb == "remove") {
        Twitter::removeAccount({first});
    } else if (verb == "accounts") {
        return joined(Twitter::loadAccounts(),
                      [](const TwitterAccountPtr& account) { return account->screenName; });
    } else if (verb == "history") {
        const std::error_code error = History::addEntry(
            first, second, "https://twitter.com/q/status/" + second, std::chrono::system_clock::now());
        if (error) return "failed " + error.message();
    } else if (verb == "repeat") {
        const std::string repeated = command.substr(command.find(second, verb.size() + first.size()));
        std::string last;
        for (int count = 0; count < std::stoi(first); ++count) {
            std::string each = repeated;
            for (auto mark = each.find('#'); mark != std::string::npos; mark = each.find('#')) {
                each.replace(mark, 1, std::to_string(count));
            }
            last = run(defaults, each);
        }
        return last;
    } else {
        return "unknown";
    }
    return "done";
}

}  // namespace

int main(int argc, char** argv) {
    const std::shared_ptr<UserDefaults> defaults =
        argc > 1 ? std::make_shared<UserDefaults>(argv[1]) : UserDefaults::standard();
    std::cout << "ready" << std::endl;
    for (std::string command; std::getline(std::cin, command);) {
        std::cout << run(*defaults, command) << std::endl;
    }
    qf::shutdownDispatch();
    return 0;
}
