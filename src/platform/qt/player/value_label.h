#pragma once

// A label that shows a value under a fixed accessible name (the strip's
// selected length: "Selected length", "0:12.0"). A screen reader reads the
// name, the text as the value and through the text interface, and hears each
// change of the text (a value change and a text update).

#include <QLabel>

namespace qf {

class ValueLabel final : public QLabel {
    Q_OBJECT

public:
    ValueLabel(const QString& accessibleName, QWidget* parent);

    // Shows value; a change raises the accessibility events.
    void setValue(const QString& value);
};

// Makes screen readers see value labels as above (once per process).
void installValueLabelAccessibility();

}  // namespace qf
