/*
 * Turns launch arguments into URI strings and splits received URIs between the two handlers.
 * Arguments that look like URIs are kept, with non-ASCII bytes escaped so Latin-1 conversion is
 * lossless; the rest become absolute file URLs. deliverURIs decodes file URIs back to paths and
 * passes every other URI on unchanged.
 */
#include "platform/qt/bus/application_events.h"

#include <string_view>

#include "platform/core/file_url.h"

namespace qf {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A scheme is a letter followed by letters, digits, '+', '.' or '-', and the first other character
// must begin "://". So "mailto:x" counts as a path, while the "file:" forms are accepted through
// hasFileScheme first.
bool isURI(std::string_view argument) {
    if (hasFileScheme(argument)) return true;
    if (argument.empty() || !isAlpha(argument.front())) return false;
    for (std::size_t i = 1; i < argument.size(); ++i) {
        const char c = argument[i];
        if (isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-') continue;
        return argument.substr(i).starts_with("://");
    }
    // An argument made only of scheme characters, such as "abc", is a path.
    return false;
}

// The URI with its bytes outside ASCII percent-encoded, as text.
QString asciiURI(std::string_view uri) {
    QByteArray ascii;
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            ascii.append(c);
        } else {
            // For example, byte E9 becomes "%E9"; bytes of 80 and up always take two hex digits.
            ascii.append('%').append(QByteArray::number(byte, 16).toUpper());
        }
    }
    return QString::fromLatin1(ascii);
}

std::filesystem::path absolutePath(const std::filesystem::path& workingDirectory,
                                   const std::string& argument) {
    std::filesystem::path path = (workingDirectory / argument).lexically_normal();
    // "movies/" names the folder "movies"
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

QStringList urisForArguments(const std::vector<std::string>& arguments,
                             const std::filesystem::path& workingDirectory) {
    QStringList uris;
    for (const std::string& argument : arguments) {
        if (argument.empty()) continue;
        if (isURI(argument)) {
            uris << asciiURI(argument);
        } else {
            uris << QString::fromLatin1(fileURLForPath(absolutePath(workingDirectory, argument)));
        }
    }
    return uris;
}

void deliverURIs(const QStringList& uris, const ApplicationEventHandlers& handlers) {
    std::vector<std::filesystem::path> files;
    std::vector<std::string> others;
    for (const QString& uri : uris) {
        const QByteArray bytes = uri.toUtf8();
        const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        if (!hasFileScheme(text)) {
            others.emplace_back(text);
        } else if (auto path = localPathForFileURL(text)) {
            files.push_back(std::move(*path));
        }
    }
    // Local files go out as one batch before any URL. An event whose file URIs all fail to decode
    // calls openFiles not at all.
    if (!files.empty() && handlers.openFiles) handlers.openFiles(files);
    if (!handlers.openURL) return;
    for (const std::string& url : others) handlers.openURL(url);
}

}  // namespace qf
