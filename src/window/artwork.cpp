/*
 * Maps artwork names to Qt resource paths and icons, and turns window-layer images into QIcons.
 */
#include "window/artwork.h"

#include <QFile>
#include <QPixmap>

namespace qf {

namespace artwork {

QString resourcePath(std::string_view name) {
    // E.g. "play" gives ":/artwork/play.svg".
    return QStringLiteral(":/artwork/") +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + QStringLiteral(".svg");
}

QIcon icon(std::string_view name) {
    const QString path = resourcePath(name);
    // A missing resource yields a null icon.
    if (!QFile::exists(path)) return {};
    return QIcon(path);
}

}  // namespace artwork

QIcon QtImage::icon() const {
    // A drawing is returned as is; a bitmap goes through a pixmap.
    if (const auto* drawing = std::get_if<QIcon>(&content_)) return *drawing;
    return QIcon(QPixmap::fromImage(std::get<QImage>(content_)));
}

QIcon iconOf(const ImagePtr& image) {
    // Images of other types give a null icon.
    const auto* qtImage = dynamic_cast<const QtImage*>(image.get());
    return qtImage ? qtImage->icon() : QIcon();
}

}  // namespace qf
