#pragma once

// ImageButton: an icon-only button that draws one picture over its whole
// bounds, and a second while it is held down (keyboard or mouse). It may
// carry a menu. Give it an accessible name: it shows no text.

#include <QIcon>
#include <QToolButton>

namespace qf {

class ImageButton : public QToolButton {
    Q_OBJECT

public:
    explicit ImageButton(QWidget* parent = nullptr);

    void setImages(const QIcon& normal, const QIcon& pressed);
    const QIcon& normalImage() const { return normal_; }
    const QIcon& pressedImage() const { return pressed_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon normal_;
    QIcon pressed_;
};

}  // namespace qf
