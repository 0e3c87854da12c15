#pragma once

// One pane of the preferences window: a view with the identifier by which the
// window selects it, and the picture and label of its toolbar button. The
// window owns its panes. Main thread.

#include <QIcon>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <string_view>

#include "accounts/image_loading.h"

namespace qf {

class PreferencePane : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual std::string identifier() const = 0;
    virtual QIcon toolbarItemImage() const = 0;
    virtual QString toolbarItemLabel() const = 0;

    // Called each time the pane comes into view (the window opens on it, or
    // the user switches to it), so that it can show the current settings.
    virtual void paneWillAppear() {}
};

// How the interface draws an image the accounts facade handed over (the
// window layer's images); a null icon for none.
using ImageIcon = std::function<QIcon(const ImagePtr& image)>;

// The toolbar picture of that name (":/preferences/<name>.svg").
QIcon preferencesImage(std::string_view name);

}  // namespace qf
