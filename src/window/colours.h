#pragma once

// Colours from packed hexadecimal values, and the window's named colours.
// Each component is its field's value divided by the field's largest value
// (15 for a nibble, 255 for a byte); bits above the stated width are ignored.

#include <QColor>

class QWidget;

#include <cstdint>

namespace qf {

// 0xRGB, with the given alpha.
QColor colourWithHex3(std::uint16_t rgb, double alpha);
// 0xRGBA.
QColor colourWithHex4(std::uint16_t rgba);
// 0xRRGGBB, with the given alpha.
QColor colourWithHex6(std::uint32_t rgb, double alpha);
// 0xRRGGBBAA.
QColor colourWithHex8(std::uint32_t rgba);

// Sets the colour a label's or a text field's text is drawn in.
void setTextColour(QWidget& widget, const QColor& colour);

struct Colours {
    // The trim notice and a character count below zero.
    static const QColor& warning();
    // The control bar's gradient, top to bottom.
    static const QColor& controlsStart();
    static const QColor& controlsEnd();
    // The flat background behind the player.
    static const QColor& videoBackground();
    // The tweet text.
    static const QColor& messageText();
};

}  // namespace qf
