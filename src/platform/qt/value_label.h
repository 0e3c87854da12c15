#pragma once

// ValueLabel: a label that shows a value which changes (a count, a status, a
// length) under a fixed accessible name. Assistive technologies read the
// name, the value (as the value, as the description, and through the text
// interface), and hear of every change: each new value raises the
// description and text change events (no value change: the label is static
// text, without a value interface). A value may be elided to the label's
// width, line by line ('\n' separates lines); while it is, the tool tip holds
// the whole value, and the accessible value is always the whole value
// (without the line breaks that lead or end it, which only place it).
//
// Set the value with setValue(), never with QLabel::setText(): the label
// shows what setValue() asks for, elided as needed.
//
// Threads: GUI thread only.

#include <QLabel>

namespace qf {

class ValueLabel : public QLabel {
    Q_OBJECT

public:
    explicit ValueLabel(QWidget* parent = nullptr);

    const QString& value() const { return value_; }
    // Shows value and announces it when it differs from the one shown.
    void setValue(const QString& value);

    // Qt::ElideNone (the default) shows the whole value, as a plain label does.
    Qt::TextElideMode elideMode() const { return elideMode_; }
    void setElideMode(Qt::TextElideMode mode);
    // Whether the label shows less than the whole value.
    bool isElided() const { return elided_; }

    // With eliding, the whole value's size, and a width of one ellipsis.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showValue();
    // The room the text has inside the label.
    int textWidth() const;
    QSize margins() const;

    QString value_;
    Qt::TextElideMode elideMode_ = Qt::ElideNone;
    bool elided_ = false;
};

}  // namespace qf
