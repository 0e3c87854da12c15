/*
 * Shows a Sheet as a QMessageBox without blocking: present builds the box, gives its buttons their
 * roles and ties the box's finished signal to the completion, which receives the index of the
 * clicked button. The box is window-modal over a window, application-modal without one, and
 * deletes itself when closed.
 */
#include "platform/qt/sheet_presenter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

namespace qf {
namespace {

QMessageBox::Icon iconFor(Sheet::Style style) {
    switch (style) {
    case Sheet::Style::informational: return QMessageBox::Information;
    case Sheet::Style::warning: return QMessageBox::Warning;
    case Sheet::Style::critical: return QMessageBox::Critical;
    }
    // Reached only by a value outside the three styles.
    return QMessageBox::NoIcon;
}

class MessageBoxPresenter final : public SheetPresenter {
public:
    void present(QWidget* window, const Sheet& sheet, Completion completion) override {
        // Owned by its parent window and deleted when it closes.
        auto* box = new QMessageBox(iconFor(sheet.style), QCoreApplication::applicationName(),
                                    sheet.messageText, QMessageBox::NoButton, window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        box->setInformativeText(sheet.informativeText);
        QStringList titles = sheet.buttons;
        if (titles.isEmpty()) titles << QMessageBox::tr("OK");
        QList<QAbstractButton*> buttons;
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QPushButton* button =
                box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
            if (i == 0) box->setDefaultButton(button);
            buttons << button;
        }
        // Escape presses the second button when there are several, else the only one; with a
        // single title, Escape answers 0.
        box->setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.front());
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, buttons, completion = std::move(completion)](int) {
                             // indexOf gives -1 when no listed button was clicked.
                             if (completion)
                                 completion(static_cast<int>(buttons.indexOf(box->clickedButton())));
                         });
        box->open();
    }
};

}  // namespace

std::shared_ptr<SheetPresenter> makeMessageBoxPresenter() { return std::make_shared<MessageBoxPresenter>(); }

}  // namespace qf
