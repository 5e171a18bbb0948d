/*
 * Checks the window kit's geometry helpers and its floating window: the nine reference points of a
 * rectangle with y pointing up, the mirroring between bottom-left screen coordinates and Qt's
 * top-left ones about the primary screen's height, and the borderless, translucent, always-on-top
 * look the window takes whatever style is asked. Fades and animated resizes run over time on the
 * event loop, so each test connects to the finished signal first and then waits for it with
 * waitUntil.
 */
#include "widgets/OSKWindow.h"
#include "widgets/OSKRectPoints.h"
#include "widgets/OSKScreenCoordinates.h"

#include "EventLoopWait.h"
#include "WidgetPixels.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

// With y up the top edge is y + height: r spans y 20 to 60, so top is 60, bottom 20 and the
// vertical middle 40, while x runs 10 to 110 with middle 60.
TEST(OSKRectPoints, GiveTheNinePointsWithYUp)
{
    const QRectF r(10, 20, 100, 40);
    const struct
    {
        QPointF (*function)(const QRectF &);
        QPointF expected;
    } cases[] = {
        {centerOfRect, {60, 40}},       {topCenterOfRect, {60, 60}},  {topLeftOfRect, {10, 60}},
        {topRightOfRect, {110, 60}},    {leftCenterOfRect, {10, 40}}, {rightCenterOfRect, {110, 40}},
        {bottomCenterOfRect, {60, 20}}, {bottomLeftOfRect, {10, 20}}, {bottomRightOfRect, {110, 20}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.function(r), c.expected);
}

TEST(OSKScreenCoordinates, MirrorAboutTheMainScreen)
{
    // Mirroring is about the primary screen, so every expectation reads its height instead of a
    // fixed number.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_EQ(OSKScreenCoordinates::mainScreenHeight(), screen.height());
    // A window touching the screen's bottom edge has y 0; one at Qt's top has its top at the height.
    const QRectF bottom(30, 0, 100, 50);
    // A rect at y 0 that is 50 high lands at Qt y of height - 50: the far edge is mirrored, not
    // the origin, and the size is kept.
    EXPECT_EQ(OSKScreenCoordinates::toQt(bottom), QRectF(30, screen.height() - 50, 100, 50));
    EXPECT_EQ(OSKScreenCoordinates::fromQt(QRectF(30, 0, 100, 50)),
              QRectF(30, screen.height() - 50, 100, 50));
    // The two directions invert each other, so a round trip gives back the same rect.
    EXPECT_EQ(OSKScreenCoordinates::fromQt(OSKScreenCoordinates::toQt(QRectF(7, 9, 11, 13))),
              QRectF(7, 9, 11, 13));
    // A point has no height, so it mirrors to height - y: y 0 gives the height and y 1 gives
    // height - 1.
    EXPECT_EQ(OSKScreenCoordinates::pointFromQt(QPointF(5, 0)), QPointF(5, screen.height()));
    EXPECT_EQ(OSKScreenCoordinates::pointToQt(QPointF(5, 1)), QPointF(5, screen.height() - 1));
}

TEST(OSKWindow, IsBorderlessClearAndFloatingWhateverStyleIsAsked)
{
    OSKWindow window(QRectF(100, 100, 120, 80),
                     OSKWindow::Titled | OSKWindow::Closable | OSKWindow::Resizable);
    // The asked style bits are dropped, so the mask reads 0 however many are passed.
    EXPECT_EQ(window.styleMask(), 0u);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(window.frame(), QRectF(100, 100, 120, 80));
    window.show();
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(120, 80));
    // Both the centre and a corner are fully transparent, so neither a background nor a frame is
    // painted.
    EXPECT_EQ(qAlpha(image.pixel(60, 40)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

TEST(OSKWindow, FadesInWhenBroughtFrontAndOutBeforeClosing)
{
    OSKWindow window(QRectF(50, 50, 60, 60));
    bool faded = false;
    QObject::connect(&window, &OSKWindow::fadeInFinished, [&] { faded = true; });
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(window.isVisible());
    // Right after showing, the opacity is still below 1; the fade raises it to exactly 1 by the
    // time fadeInFinished fires.
    EXPECT_LT(window.windowOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return faded; }, 10000));
    EXPECT_EQ(window.windowOpacity(), 1.0);

    // Still shown while fading out; closed only once transparent, a fifth of a second after the call.
    double opacityAtClose = -1;
    QObject::connect(&window, &OSKWindow::fadeOutFinished, [&] { opacityAtClose = window.windowOpacity(); });
    QElapsedTimer closing;
    closing.start();
    window.performClose();
    EXPECT_TRUE(window.isVisible());
    ASSERT_TRUE(waitUntil([&] { return !window.isVisible(); }, 10000));
    EXPECT_GE(closing.elapsed(), OSKWindow::fadeDurationMs - 10);
    // Read when fadeOutFinished fires, so the fade has reached exactly 0 by then.
    EXPECT_EQ(opacityAtClose, 0.0);
}

// Each window starts at 100x100 at (100, 100) and goes to 200x50. From the centre: x 100 - 50 =
// 50, y 100 + 25 = 125. Keeping the top right: the right edge 200 gives x 0, the top edge 200
// gives y 150. Keeping the origin leaves (100, 100). Style 7 is none of these, and the frame stays
// as it was, yet resizeFinished still fires.
TEST(OSKWindow, ResizesAboutTheAnchorOfEachStyle)
{
    const struct
    {
        int style;
        QRectF expected;
    } cases[] = {
        {OSKWindow::ResizeFromCenter, {50, 125, 200, 50}},
        {OSKWindow::ResizeKeepingTopRight, {0, 150, 200, 50}},
        {OSKWindow::ResizeKeepingOrigin, {100, 100, 200, 50}},
        {7, {100, 100, 100, 100}},
    };
    for (const auto &c : cases) {
        OSKWindow window(QRectF(100, 100, 100, 100));
        window.show();
        bool done = false;
        QObject::connect(&window, &OSKWindow::resizeFinished, [&] { done = true; });
        window.resizeTo(QSizeF(200, 50), c.style);
        // A fresh window per case, so no resize carries into the next; the style number names the
        // failing case.
        ASSERT_TRUE(waitUntil([&] { return done; }, 10000)) << c.style;
        EXPECT_EQ(window.frame(), c.expected) << c.style;
    }
}

TEST(OSKWindow, ResizeTakesHalfTheUsualTime)
{
    OSKWindow window(QRectF(100, 100, 100, 100));
    const QRectF target(100, 100, 400, 100);
    // Widening by 300 takes 0.4 s by the platform's measure; the window halves that, and a target
    // equal to the current frame takes no time.
    EXPECT_DOUBLE_EQ(OSKWindow::platformResizeTime(window.frame(), target), 0.4);
    EXPECT_DOUBLE_EQ(window.animationResizeTime(target), 0.2);
    EXPECT_DOUBLE_EQ(window.animationResizeTime(window.frame()), 0.0);
}
