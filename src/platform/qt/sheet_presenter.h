#pragma once

// Sheets: alerts shown modal to one window, behind an interface that tests
// replace with a recording presenter. The buttons are given in order; the
// first is the default. The response is the index of the button pressed
// (0 for the first), or -1 when the sheet was dismissed without a button.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace qf {

struct Sheet {
    enum class Style { informational, warning, critical };

    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    QStringList buttons;  // empty: one "OK"
};

class SheetPresenter {
public:
    using Completion = std::function<void(int response)>;

    virtual ~SheetPresenter() = default;

    // Shows the sheet over window and returns at once; completion (may be
    // empty) runs once, on the main thread, when the user answers.
    virtual void present(QWidget* window, const Sheet& sheet, Completion completion) = 0;
};

// Window-modal message boxes.
std::shared_ptr<SheetPresenter> makeMessageBoxPresenter();

}  // namespace qf
