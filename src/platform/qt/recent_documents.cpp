/*
 * Records a document in the desktop's shared list of recently used files. add resolves the path,
 * takes the list's lock where a link to it leads, reads and parses the whole list up to a size
 * bound, then finds or makes the bookmark for the document's file URL, stamps its times, records
 * its MIME type once and this application's entry, and writes the list back atomically. A missing
 * list starts from emptyList; a list that fails to read or parse is left unwritten. The helpers
 * here only find or build elements inside the one QDomDocument that add hands them.
 */
#include "platform/qt/recent_documents.h"

#include <QDateTime>
#include <QDomDocument>
#include <QFile>
#include <QMimeDatabase>
#include <QUrl>

#include <system_error>

#include "platform/core/atomic_file.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "platform/core/utf8.h"

namespace qf {
namespace {

// The namespaces declared on a new list's root, and the owner value that marks the metadata block
// other freedesktop readers look in.
const QString bookmarkNamespace = QStringLiteral("http://www.freedesktop.org/standards/desktop-bookmarks");
const QString mimeNamespace = QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info");
const QString metadataOwner = QStringLiteral("http://freedesktop.org");

// A longer list is left alone unread; the desktop keeps its list to recent
// months, a few hundred kilobytes.
constexpr std::size_t listSizeLimit = std::size_t{16} << 20;
// As much of a document's beginning as the shared MIME database's magic
// rules look at.
constexpr std::size_t magicBytes = 16384;

// The document's MIME type, by its name and its beginning. The beginning is
// read here rather than by the database, which would wait on a pipe that took
// the document's name meanwhile; without it the name alone tells.
QString mimeTypeName(const std::filesystem::path& document) {
    const QMimeDatabase database;
    const QString name = QFile::decodeName(document.filename().c_str());
    std::error_code error;
    const std::optional<std::string> head = readRegularFileHead(document, magicBytes, error);
    if (!head) {
        // With several candidate types for the name, the first is taken; a name that matches none
        // gets the generic binary type.
        const QList<QMimeType> byName = database.mimeTypesForFileName(name);
        return byName.isEmpty() ? QStringLiteral("application/octet-stream") : byName.first().name();
    }
    // With the head at hand, the database weighs content and name together.
    return database.mimeTypeForFileNameAndData(name, QByteArray::fromStdString(*head)).name();
}

// Used only when no list file exists: the XML declaration and an xbel root declaring the bookmark
// and mime prefixes the other elements use.
QDomDocument emptyList() {
    QDomDocument document;
    document.appendChild(document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
    QDomElement root = document.createElement(QStringLiteral("xbel"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    root.setAttribute(QStringLiteral("xmlns:bookmark"), bookmarkNamespace);
    root.setAttribute(QStringLiteral("xmlns:mime"), mimeNamespace);
    document.appendChild(root);
    return document;
}

QDomElement childNamed(const QDomElement& parent, const QString& name) {
    return parent.firstChildElement(name);
}

// QDomElement is a handle, so the child returned, found or appended, edits the document in place.
QDomElement ensureChild(QDomDocument& document, QDomElement parent, const QString& name) {
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) {
        child = document.createElement(name);
        parent.appendChild(child);
    }
    return child;
}

// The freedesktop metadata block of a bookmark, made when missing.
QDomElement freedesktopMetadata(QDomDocument& document, const QDomElement& bookmark) {
    QDomElement info = ensureChild(document, bookmark, QStringLiteral("info"));
    // Blocks of other owners are passed over and kept; a new block goes at the end of info.
    for (QDomElement metadata = info.firstChildElement(QStringLiteral("metadata")); !metadata.isNull();
         metadata = metadata.nextSiblingElement(QStringLiteral("metadata"))) {
        if (metadata.attribute(QStringLiteral("owner")) == metadataOwner) return metadata;
    }
    QDomElement metadata = document.createElement(QStringLiteral("metadata"));
    metadata.setAttribute(QStringLiteral("owner"), metadataOwner);
    info.appendChild(metadata);
    return metadata;
}

// A new entry starts at count 0, so its first record leaves 1, and a count of "3" becomes 4; a
// count that is not a number reads as 0. exec and modified are rewritten each time.
void recordApplication(QDomDocument& document, const QDomElement& metadata, const QString& now) {
    QDomElement applications = ensureChild(document, metadata, QStringLiteral("bookmark:applications"));
    QDomElement application;
    for (QDomElement entry = applications.firstChildElement(QStringLiteral("bookmark:application"));
         !entry.isNull(); entry = entry.nextSiblingElement(QStringLiteral("bookmark:application"))) {
        if (entry.attribute(QStringLiteral("name")) == QLatin1String(RecentDocuments::applicationName)) {
            application = entry;
            break;
        }
    }
    if (application.isNull()) {
        application = document.createElement(QStringLiteral("bookmark:application"));
        application.setAttribute(QStringLiteral("name"), QLatin1String(RecentDocuments::applicationName));
        application.setAttribute(QStringLiteral("count"), 0);
        applications.appendChild(application);
    }
    application.setAttribute(QStringLiteral("exec"), QLatin1String(RecentDocuments::applicationExec));
    application.setAttribute(QStringLiteral("modified"), now);
    application.setAttribute(QStringLiteral("count"),
                             application.attribute(QStringLiteral("count")).toInt() + 1);
}

}  // namespace

std::optional<std::filesystem::path> RecentDocuments::storePath() {
    auto dataHome = userApplicationSupportDirectory();
    if (!dataHome) return std::nullopt;
    return *dataHome / "recently-used.xbel";
}

bool RecentDocuments::add(const std::filesystem::path& document) {
    const auto store = storePath();
    if (!store) return false;
    std::error_code error;
    // Made absolute so the href names the same file whatever the working directory; links in the
    // path are not resolved.
    const std::filesystem::path absolute = std::filesystem::absolute(document, error);
    if (error) return false;

    // Another instance may add its document at the same moment: the list is
    // read and replaced under its lock, where a link to it leads.
    const auto cannotWrite = [](const std::error_code& reason) {
        systemLog("The list of recent documents cannot be written: " + reason.message());
        return false;
    };
    const std::filesystem::path target = linkTarget(*store);
    // The target's folder may not exist yet; it is made, owner-only, before the lock is taken.
    error = createPrivateDirectories(target.parent_path(), 0700);
    if (error) return cannotWrite(error);
    // Held until add returns, so the read, the edit and the write below form one step for any
    // other instance taking this lock.
    const SharedFileLock lock(target);
    QDomDocument list;
    const std::optional<std::string> stored = readWholeFile(*store, error, listSizeLimit);
    if (stored) {
        // A file that parses but whose root is not xbel counts as damaged, like one that does not
        // parse.
        if (!list.setContent(QByteArray::fromStdString(*stored)) ||
            list.documentElement().tagName() != QLatin1String("xbel")) {
            error = FileReadError::damaged;
        }
    }
    // Only a missing list is started afresh; a list that is too large, damaged or unreadable ends
    // the call before anything is written.
    if (error && readFailureOf(error) != ReadFailure::missing) {
        systemLog("The list of recent documents cannot be read (" + error.message() +
                  "); it is left as it is: " + store->string());
        return false;
    }
    if (!stored) list = emptyList();

    // A name that is not UTF-8 keeps its bytes, percent-encoded.
    const QString href =
        isValidUTF8(absolute.native())
            ? QUrl::fromLocalFile(QFile::decodeName(absolute.c_str())).toString(QUrl::FullyEncoded)
            : QString::fromLatin1(fileURLForPath(absolute));
    // One timestamp for every attribute set in this call, so added, modified, visited and the
    // application's modified agree.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    QDomElement root = list.documentElement();
    QDomElement bookmark;
    for (QDomElement entry = root.firstChildElement(QStringLiteral("bookmark")); !entry.isNull();
         entry = entry.nextSiblingElement(QStringLiteral("bookmark"))) {
        // Matched by the exact href string; the first such entry is freshened.
        if (entry.attribute(QStringLiteral("href")) == href) {
            bookmark = entry;
            break;
        }
    }
    if (bookmark.isNull()) {
        bookmark = list.createElement(QStringLiteral("bookmark"));
        bookmark.setAttribute(QStringLiteral("href"), href);
        // added is set only on a new entry; an existing one keeps its first time.
        bookmark.setAttribute(QStringLiteral("added"), now);
        root.appendChild(bookmark);
    }
    bookmark.setAttribute(QStringLiteral("modified"), now);
    bookmark.setAttribute(QStringLiteral("visited"), now);

    QDomElement metadata = freedesktopMetadata(list, bookmark);
    // The type is worked out only for an entry without one, so the document's head is read at most
    // once per entry.
    if (childNamed(metadata, QStringLiteral("mime:mime-type")).isNull()) {
        QDomElement type = list.createElement(QStringLiteral("mime:mime-type"));
        type.setAttribute(QStringLiteral("type"), mimeTypeName(absolute));
        metadata.insertBefore(type, metadata.firstChild());
    }
    recordApplication(list, metadata, now);

    const QByteArray bytes = list.toByteArray(2);
    // Written where the link leads, with mode 0600, while the lock is still held.
    error = writeFileAtomically(
        target, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), 0600);
    if (error) return cannotWrite(error);
    return true;
}

}  // namespace qf
