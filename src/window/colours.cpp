/*
 * Turns packed hexadecimal colours into QColor values and holds the window's named colours. Each
 * colourWithHex function takes its fields out with nibble() or byte(), which scale them to
 * fractions, and passes those fractions to QColor::fromRgbF. Each named colour is built on its
 * first call and returned as a reference to a function-local static.
 */
#include "window/colours.h"

#include <QPalette>
#include <QWidget>

namespace qf {
namespace {

// Moves the wanted four-bit field to the bottom, masks it and scales it to 0..1. For example,
// 0xABC with shift 4 gives 0xB, so 11/15 ≈ 0.733.
double nibble(std::uint32_t value, int shift) { return static_cast<double>((value >> shift) & 0xFu) / 15.0; }

// Works like nibble() with an eight-bit field: 0x12345678 with shift 8 gives 0x56 = 86, so 86/255
// ≈ 0.337.
double byte(std::uint32_t value, int shift) { return static_cast<double>((value >> shift) & 0xFFu) / 255.0; }

}  // namespace

QColor colourWithHex3(std::uint16_t rgb, double alpha) {
    return QColor::fromRgbF(static_cast<float>(nibble(rgb, 8)), static_cast<float>(nibble(rgb, 4)),
                            static_cast<float>(nibble(rgb, 0)), static_cast<float>(alpha));
}

QColor colourWithHex4(std::uint16_t rgba) {
    return QColor::fromRgbF(static_cast<float>(nibble(rgba, 12)), static_cast<float>(nibble(rgba, 8)),
                            static_cast<float>(nibble(rgba, 4)), static_cast<float>(nibble(rgba, 0)));
}

QColor colourWithHex6(std::uint32_t rgb, double alpha) {
    return QColor::fromRgbF(static_cast<float>(byte(rgb, 16)), static_cast<float>(byte(rgb, 8)),
                            static_cast<float>(byte(rgb, 0)), static_cast<float>(alpha));
}

QColor colourWithHex8(std::uint32_t rgba) {
    return QColor::fromRgbF(static_cast<float>(byte(rgba, 24)), static_cast<float>(byte(rgba, 16)),
                            static_cast<float>(byte(rgba, 8)), static_cast<float>(byte(rgba, 0)));
}

// Sets both roles because labels draw their text in WindowText and text fields draw theirs in
// Text.
void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget.setPalette(palette);
}

// The static is built once, on the first call, and the returned reference stays valid afterwards.
const QColor& Colours::warning() {
    static const QColor colour = colourWithHex6(0xFFD600, 1.0);
    return colour;
}

const QColor& Colours::controlsStart() {
    static const QColor colour = colourWithHex6(0x0C9BEE, 1.0);
    return colour;
}

const QColor& Colours::controlsEnd() {
    static const QColor colour = colourWithHex6(0x0681CA, 1.0);
    return colour;
}

const QColor& Colours::videoBackground() {
    static const QColor colour = colourWithHex6(0xCEE0EB, 1.0);
    return colour;
}

const QColor& Colours::messageText() {
    static const QColor colour = colourWithHex6(0x3E3E3E, 1.0);
    return colour;
}

}  // namespace qf
