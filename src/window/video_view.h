#pragma once

// VideoView: the flat background behind the player (its palette's Window
// colour, which the player shows too until it has a picture). It holds the
// player's widget and keeps it centred at the picture's aspect (displayed
// size, after rotation and pixel aspect), as large as the view allows; the
// rest shows the background. Its other children (the drop zone, the overlay) are laid
// out by its layout above the picture.

#include <QPointer>
#include <QSizeF>
#include <QWidget>

namespace qf {

class VideoView : public QWidget {
    Q_OBJECT

public:
    explicit VideoView(QWidget* parent = nullptr);

    // The player's widget (owned by this view from now on), or none.
    void setPicture(QWidget* picture);
    QWidget* picture() const { return picture_; }
    // The picture's displayed size; sides of zero leave the aspect as it was.
    void setPictureSize(QSizeF size);
    QSizeF pictureSize() const { return pictureSize_; }
    // Where the picture goes inside bounds: centred at its aspect.
    static QRect pictureGeometry(const QRect& bounds, QSizeF pictureSize);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePicture();

    QPointer<QWidget> picture_;
    QSizeF pictureSize_;
};

}  // namespace qf
