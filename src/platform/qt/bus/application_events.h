#pragma once

// What other programs ask of the application (open these files or URLs, come
// forward), and how a launch's command line becomes such a request.

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace qf {

// The handlers of the application's events; all run on the main thread.
struct ApplicationEventHandlers {
    // A local file to open, as an absolute path (UTF-8).
    std::function<void(const std::string& path)> openFile;
    // Any other URI, exactly as received (the OAuth callback comes this way).
    std::function<void(const std::string& url)> openURL;
    // The application was started again with nothing to open.
    std::function<void()> activate;
};

// The launch arguments as URIs: an argument that begins with a URI scheme
// followed by "://", or with "file:", stays as given; any other non-empty
// argument is a file path, made absolute against workingDirectory and turned
// into a file:// URI (percent-encoded where it must be).
QStringList urisForArguments(const QStringList& arguments, const QString& workingDirectory);

// Hands each URI to its handler, in order: a file URI to openFile with its
// local path, anything else to openURL. A missing handler drops its events.
void deliverURIs(const QStringList& uris, const ApplicationEventHandlers& handlers);

}  // namespace qf
