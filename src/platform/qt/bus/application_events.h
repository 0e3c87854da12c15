#pragma once

// What other programs ask of the application (open these files or URLs, come
// forward), and how a launch's command line becomes such a request.
//
// Paths are carried as the file system's bytes from end to end, whatever
// their encoding: a command-line argument as the kernel hands it over, a file
// on the bus as a file URI whose bytes are percent-encoded (what the desktop's
// org.freedesktop.Application.Open carries), decoded back to the same bytes.

#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qf {

// The handlers of the application's events; all run on the main thread.
struct ApplicationEventHandlers {
    // The local files of one event, in their order, as absolute paths.
    std::function<void(const std::vector<std::filesystem::path>& paths)> openFiles;
    // Any other URI, exactly as received (the OAuth callback comes this way).
    std::function<void(const std::string& url)> openURL;
    // The application was started again with nothing to open.
    std::function<void()> activate;
};

// The launch arguments (the command line's bytes) as URIs: an argument that
// begins with a URI scheme followed by "://", or with "file:", stays as given
// but for its bytes outside ASCII, which are percent-encoded; any other
// non-empty argument is a file path, made absolute against workingDirectory
// (".", ".." and repeated "/" taken out as written) and turned into a file://
// URI with every byte but letters, digits, "-._~" and "/" percent-encoded.
QStringList urisForArguments(const std::vector<std::string>& arguments,
                             const std::filesystem::path& workingDirectory);

// Hands an event's URIs to the handlers: its local file URIs (an empty or
// "localhost" authority, an absolute path), decoded to their bytes, to
// openFiles in one call, then every URI of another scheme to openURL, in
// order. A file URI of another host or without an absolute path is dropped,
// and so are the events of a missing handler.
void deliverURIs(const QStringList& uris, const ApplicationEventHandlers& handlers);

}  // namespace qf
