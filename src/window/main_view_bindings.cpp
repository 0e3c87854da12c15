/*
 * Connects a main window's widgets to its controller. Each observable gets a subscription whose
 * handler updates one or two outlets, and the message field's text flows back into
 * controller.message. The outlets are QPointers, so each handler first checks for a widget already
 * destroyed. The returned subscriptions must be kept, since destroying them ends the bindings. The
 * helpers fade widgets, keep layout space for hidden ones and turn carriage returns into line
 * breaks.
 */
#include "window/main_view_bindings.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVariant>

#include "platform/qt/value_label.h"
#include "window/artwork.h"
#include "window/colours.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"

namespace qf {
namespace {

// Fades a widget with an opacity effect (a label: it paints all of itself
// on every update).
void setOpacity(QWidget* widget, double opacity) {
    if (!widget) return;
    // An opacity effect set earlier is reused, so repeated fades only change its value. A
    // different kind of effect on the widget is replaced.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);  // owned by the widget
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Fades the tweet field through the alpha of its colours, so that the
// controls bar shows through as through an opacity effect. An effect on the
// field would not reach its text: the text view paints into a viewport of
// its own, which kept the text at its full colour over the faded ground.
void setFieldOpacity(QPlainTextEdit* field, double opacity) {
    if (!field) return;
    // The colours before the fade, kept while it lasts.
    static const char* const unfaded = "unfadedPalette";
    // The unfaded palette is kept as a dynamic property, so each fade scales the original alpha.
    // Fading to 0.6 and then to 0.3 leaves an opaque colour at 0.3, not 0.18.
    const QVariant kept = field->property(unfaded);
    // Full opacity restores the saved palette and clears the property. With none saved, the
    // palette is left as it is.
    if (opacity >= 1.0) {
        if (kept.isValid()) field->setPalette(kept.value<QPalette>());
        field->setProperty(unfaded, QVariant());
        return;
    }
    const QPalette original = kept.isValid() ? kept.value<QPalette>() : field->palette();
    field->setProperty(unfaded, QVariant::fromValue(original));
    QPalette palette = original;
    // Base, text and placeholder are faded in the active, inactive and disabled groups, so the
    // fade holds whatever state the window is in.
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Text, QPalette::PlaceholderText}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            QColor colour = palette.color(group, role);
            colour.setAlphaF(colour.alphaF() * static_cast<float>(opacity));
            palette.setColor(group, role, colour);
        }
    }
    field->setPalette(palette);
}

void setVisibleKeepingPlace(QWidget* widget, bool visible) {
    if (!widget) return;
    QSizePolicy policy = widget->sizePolicy();
    // Retaining size keeps the layout from reflowing when the widget hides, so neighbours stay
    // where they were.
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
    widget->setVisible(visible);
}

// Status texts break their lines with carriage returns.
QString displayed(const std::optional<QString>& text) {
    if (!text) return {};
    QString shown = *text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

std::vector<Subscription> bindMainView(MainViewController& controller) {
    const auto& o = controller.outlets;
    std::vector<Subscription> bindings;
    // Each handler's subscription is collected here. The caller owns their lifetime through the
    // returned vector.
    auto bind = [&bindings](auto& observable, auto apply) {
        bindings.push_back(observable.observe(apply, true));
    };

    bind(controller.canSend, [button = o.sendButton](bool enabled) {
        if (button) button->setEnabled(enabled);
    });
    bind(controller.countColour, [field = o.characterCountField](const QColor& colour) {
        if (field) setTextColour(*field, colour);
    });
    // countColour and this binding both set the count field's colour, so whichever fired last
    // decides. Too long gives the warning colour, otherwise white.
    bind(controller.messageTooLong, [field = o.characterCountField](bool tooLong) {
        if (field) setTextColour(*field, tooLong ? Colours::warning() : QColor(Qt::white));
    });
    bind(controller.remainingCountString, [field = o.characterCountField](const QString& text) {
        if (field) field->setValue(text);
    });
    // The field fades through its palette and the count through an effect. Read-only keeps the
    // text visible but unchangeable while tweeting is closed.
    bind(controller.canTweet, [field = o.messageField, count = o.characterCountField](bool open) {
        setFieldOpacity(field, open ? 1.0 : 0.6);
        setOpacity(count, open ? 1.0 : 0.6);
        if (field) field->setReadOnly(!open);
    });
    bind(controller.canMute, [button = o.audioButton](bool usable) {
        if (button) button->setEnabled(usable);
    });
    bind(controller.includeAudio, [button = o.audioButton](bool include) {
        if (button) button->setChecked(include);
    });
    // Both names are read from the controller on either change, so the button gets the current
    // pair whichever one changed. The argument is ignored.
    auto audioImages = [&controller, button = o.audioButton](const QString&) {
        if (button) {
            button->setImages(artwork::icon(controller.audioButtonImage->toStdString()),
                              artwork::icon(controller.audioButtonImageClicked->toStdString()));
        }
    };
    bind(controller.audioButtonImage, audioImages);
    bind(controller.audioButtonImageClicked, audioImages);
    bind(controller.sent, [button = o.linkButton](bool sent) {
        if (button) button->setVisible(sent);
    });
    bind(controller.showTrimAlertImage,
         [image = o.trimAlertImage](bool shown) { setVisibleKeepingPlace(image, shown); });
    bind(controller.trimMessageText, [label = o.trimMessage](const std::optional<QString>& text) {
        if (label) label->setValue(displayed(text));
    });
    bind(controller.trimMessageColour, [label = o.trimMessage](const QColor& colour) {
        if (label) setTextColour(*label, colour);
    });
    // The drop zone's label and image show and hide together.
    bind(controller.showDropZone, [label = o.dropzoneLabel, image = o.dropzoneImage](bool shown) {
        if (label) label->setVisible(shown);
        if (image) image->setVisible(shown);
    });

    if (QPlainTextEdit* field = o.messageField) {
        // The controller is the connection's context, so the connection ends when the controller
        // or the field is destroyed. Each edit sends the whole text.
        QObject::connect(field, &QPlainTextEdit::textChanged, &controller,
                         [&controller, field] { controller.message.set(field->toPlainText()); });
    }
    return bindings;
}

}  // namespace qf
