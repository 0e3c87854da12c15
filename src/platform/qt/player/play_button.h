#pragma once

// A play/pause button drawn with vector shapes (crisp at any scale, no icon
// theme needed): a triangle while it would play, two bars while it would
// pause, optionally on a round dark disc.

#include <QAbstractButton>

namespace qf {

class PlayButton final : public QAbstractButton {
    Q_OBJECT

public:
    PlayButton(bool round, QWidget* parent);

    // Shows the pause symbol (the player plays) or the play symbol.
    void setPlaying(bool playing);
    bool isPlaying() const { return playing_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool round_;
    bool playing_ = false;
};

}  // namespace qf
