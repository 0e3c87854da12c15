#include "platform/qt/bus/application_events.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace qf {
namespace {

bool isURI(const QString& argument) {
    static const QRegularExpression schemeAndAuthority(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) ||
           schemeAndAuthority.match(argument).hasMatch();
}

}  // namespace

QStringList urisForArguments(const QStringList& arguments, const QString& workingDirectory) {
    QStringList uris;
    const QDir base(workingDirectory);
    for (const QString& argument : arguments) {
        if (argument.isEmpty()) continue;
        if (isURI(argument)) {
            uris << argument;
        } else {
            const QString path = QDir::cleanPath(base.absoluteFilePath(argument));
            uris << QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded(QUrl::FullyEncoded));
        }
    }
    return uris;
}

void deliverURIs(const QStringList& uris, const ApplicationEventHandlers& handlers) {
    for (const QString& uri : uris) {
        QUrl url(uri);
        if (url.isLocalFile()) {
            // "file://localhost/p" names the same file as "file:///p".
            if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) url.setHost({});
            const QString path = url.toLocalFile();
            if (handlers.openFile && !path.isEmpty()) handlers.openFile(path.toStdString());
        } else if (handlers.openURL) {
            handlers.openURL(uri.toStdString());
        }
    }
}

}  // namespace qf
