/*
 * Checks the window's custom views by pixels and geometry: VideoView's background and picture
 * placement, ControlsView's gradient, OverlayView's fade and panel, and EmbeddableViewController's
 * pinning. Renders go into images first filled transparent, so any pixel a view leaves unpainted
 * has alpha zero. Fades run on a ManualClockScope clock that tests advance before pumping events.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"
#include "window/colours.h"
#include "window/controls_view.h"
#include "window/embeddable_view_controller.h"
#include "window/overlay_view.h"
#include "window/video_view.h"
#include "window/widget_rendering.h"

namespace qf {
namespace {

using namespace std::chrono_literals;

// Renders only region, drawn at its own position in a widget-sized image, so pixels outside it
// stay transparent.
QImage renderRegion(QWidget& widget, const QRect& region) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, region.topLeft(), QRegion(region), QWidget::DrawChildren);
    return image;
}

TEST(VideoView, FillsWhatItIsAskedToDraw) {
    VideoView view;
    view.resize(200, 100);
    const QRect dirty(20, 30, 40, 10);
    const QImage drawn = renderRegion(view, dirty);
    // Both corners of the 40 × 10 region at (20, 30) are filled; points outside it stay
    // transparent.
    EXPECT_EQ(drawn.pixel(25, 35), Colours::videoBackground().rgba());
    EXPECT_EQ(drawn.pixel(59, 39), Colours::videoBackground().rgba());
    EXPECT_EQ(qAlpha(drawn.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(61, 35)), 0);
}

TEST(VideoView, KeepsThePictureCentredAtItsAspect) {
    VideoView view;
    view.resize(1280, 616);
    view.show();
    auto* picture = new QWidget;  // the view takes it
    view.setPicture(picture);
    EXPECT_EQ(picture->parentWidget(), &view);
    EXPECT_EQ(picture->geometry(), view.rect());  // no size known yet

    view.setPictureSize({1920, 1080});
    // 1920 × 1080 in 1280 × 616 is height-bound: 616 × 16/9 ≈ 1095 wide, centred at (1280 −
    // 1095)/2 ≈ 92.
    EXPECT_EQ(picture->geometry(), QRect(92, 0, 1095, 616));
    view.setPictureSize({0, 720});  // a side of zero changes nothing
    EXPECT_EQ(picture->geometry(), QRect(92, 0, 1095, 616));
    view.setPictureSize({1080, 1920});  // turned upright
    // Upright: 616 × 1080/1920 ≈ 347 wide, centred at about 466.
    EXPECT_EQ(picture->geometry(), QRect(466, 0, 347, 616));
    view.resize(400, 1000);
    // Now width-bound: 400 × 1920/1080 ≈ 711 tall, centred at (1000 − 711)/2 ≈ 144.
    EXPECT_EQ(picture->geometry(), QRect(0, 144, 400, 711));
}

TEST(ControlsView, DrawsTheWholeGradientWhateverItIsAskedFor) {
    ControlsView bar;
    // A height of 101 puts the gradient's two ends on rows 0 and 100.
    bar.resize(300, 101);
    const QImage whole = test::render(bar);
    EXPECT_EQ(whole.pixel(150, 0), Colours::controlsStart().rgba());
    EXPECT_EQ(whole.pixel(150, 100), Colours::controlsEnd().rgba());

    // A small update shows the colours of its rows in the whole bar, not a
    // gradient of its own.
    const QRect dirty(100, 40, 50, 20);
    const QImage part = renderRegion(bar, dirty);
    for (int y = dirty.top(); y <= dirty.bottom(); ++y) {
        EXPECT_EQ(part.pixel(120, y), whole.pixel(120, y)) << "row " << y;
    }
    // Row 40 is not the start colour, so the part does not restart the gradient at its own top;
    // row 10, outside the region, stays transparent.
    EXPECT_NE(part.pixel(120, 40), Colours::controlsStart().rgba());
    EXPECT_EQ(qAlpha(part.pixel(120, 10)), 0);
}

TEST(OverlayView, StartsHiddenAndFades) {
    test::ManualClockScope time;
    QWidget window;
    auto* overlay = new OverlayView(&window);
    auto* label = new QLabel(QStringLiteral("Processing..."), overlay);
    window.show();
    // awakeFromNib leaves the overlay hidden until the first fade-in.
    overlay->awakeFromNib();
    EXPECT_FALSE(overlay->isVisible());

    overlay->fadeIn();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(overlay->alphaValue(), 0.0);
    time.clock->advance(150ms);
    test::processPendingEvents();
    EXPECT_GT(overlay->alphaValue(), 0.0);
    // Half of the 300 ms fade has passed, so the alpha has risen but not beyond half.
    EXPECT_LE(overlay->alphaValue(), 0.5 + 1e-9);
    time.clock->advance(150ms);
    test::processPendingEvents();
    EXPECT_EQ(overlay->alphaValue(), 1.0);

    overlay->fadeOut();
    time.clock->advance(300ms);
    test::processPendingEvents();
    EXPECT_EQ(overlay->alphaValue(), 0.0);
    EXPECT_FALSE(overlay->isVisible());
}

TEST(OverlayView, AFadeInAfterAFadeOutWins) {
    test::ManualClockScope time;
    QWidget window;
    auto* overlay = new OverlayView(&window);
    window.show();
    overlay->awakeFromNib();
    overlay->fadeIn();
    time.clock->advance(300ms);
    test::processPendingEvents();

    overlay->fadeOut();
    time.clock->advance(100ms);
    test::processPendingEvents();
    // The fade-out is still running when fadeIn is called, so it must not hide the overlay
    // afterwards.
    overlay->fadeIn();  // before the fade-out has hidden it
    time.clock->advance(1s);
    test::processPendingEvents();
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->alphaValue(), 1.0);
}

TEST(OverlayView, DrawsATranslucentRoundedPanel) {
    OverlayView overlay;
    overlay.resize(200, 100);
    const QImage drawn = test::render(overlay);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0);  // a cut corner
    const QRgb inside = drawn.pixel(100, 50);
    // A panel alpha of 0.9 gives 229.5 out of 255, hence the tolerance of 1.
    EXPECT_NEAR(qAlpha(inside), 0.9 * 255, 1.0);
    // Premultiplied white has each colour channel equal to alpha.
    EXPECT_EQ(qRed(inside), qAlpha(inside));  // white, premultiplied
}

TEST(EmbeddableViewController, PinsItsViewToItsParent) {
    QWidget parent;
    parent.resize(300, 200);
    parent.show();
    auto* view = new QWidget(&parent);
    EmbeddableViewController controller;
    controller.setView(view);

    // The view fills its parent and follows it as the parent resizes.
    controller.createEmbedConstraints();
    EXPECT_EQ(view->geometry(), parent.rect());
    parent.resize(500, 400);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 500, 400));

    // A second pinning replaces the first: once it is removed, nothing pins.
    controller.createEmbedConstraints();
    controller.removeEmbedConstraints();
    EXPECT_FALSE(controller.hasEmbedConstraints());
    parent.resize(320, 240);
    // With the pinning removed, the view keeps its last geometry.
    EXPECT_EQ(view->geometry(), QRect(0, 0, 500, 400));

    QWidget loose;
    EmbeddableViewController alone;
    alone.setView(&loose);
    // With no parent there is nothing to pin to; creating and removing still leave no pinning
    // behind.
    alone.createEmbedConstraints();
    alone.removeEmbedConstraints();
    EXPECT_FALSE(alone.hasEmbedConstraints());
}

}  // namespace
}  // namespace qf
