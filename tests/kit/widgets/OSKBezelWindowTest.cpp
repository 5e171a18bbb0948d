#include "widgets/OSKBezelWindow.h"
#include "widgets/OSKBezelView.h"
#include "widgets/OSKScreenCoordinates.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// A press, a move and a release at points given in bottom-left screen coordinates, as a person drags.
void drag(QWidget *view, QPointF from, QPointF to)
{
    const QPointF globalFrom = OSKScreenCoordinates::pointToQt(from);
    const QPointF globalTo = OSKScreenCoordinates::pointToQt(to);
    QMouseEvent press(QEvent::MouseButtonPress, view->mapFromGlobal(globalFrom), globalFrom, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QMouseEvent move(QEvent::MouseMove, view->mapFromGlobal(globalTo), globalTo, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, view->mapFromGlobal(globalTo), globalTo, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &release);
}

struct Bezel
{
    Bezel()
        : window(QRectF(100, 100, 200, 100))
    {
        window.setContentView(new QWidget);
        window.show();
    }
    OSKBezelView *view() const { return qobject_cast<OSKBezelView *>(window.contentView()); }

    OSKBezelWindow window;
};

} // namespace

TEST(OSKBezelView, DrawsARoundedPanelAtSeventyPercent)
{
    Bezel bezel;
    ASSERT_NE(bezel.view(), nullptr);
    const QImage image = paintedImage(*bezel.view());
    EXPECT_TRUE(near(image.pixelColor(100, 50), QColor(0, 0, 0, 178))) << image.pixelColor(100, 50).alpha();
    EXPECT_TRUE(near(image.pixelColor(10, 1), QColor(0, 0, 0, 178)));
    // The rounded corners leave the window's clear background.
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
}

TEST(OSKBezelWindow, ASecondContentViewJoinsTheFirstOnTheSamePanel)
{
    OSKBezelWindow window(QRectF(100, 100, 200, 100));
    auto *first = new QLabel(QStringLiteral("first"));
    auto *second = new QLabel(QStringLiteral("second"));
    window.setContentView(first);
    auto *panel = qobject_cast<OSKBezelView *>(window.contentView());
    ASSERT_NE(panel, nullptr);
    window.setContentView(second);
    window.show();
    EXPECT_EQ(window.contentView(), panel);
    EXPECT_EQ(panel->contentViews(), (QList<QWidget *>{first, second}));
    EXPECT_EQ(first->geometry(), panel->rect());
    EXPECT_EQ(second->geometry(), panel->rect());
    // In front: later in the stacking order of the panel's children.
    const QObjectList children = panel->children();
    EXPECT_LT(children.indexOf(first), children.indexOf(second));
    // Both follow the panel when the window is resized.
    window.setFrame(QRectF(100, 100, 260, 140));
    EXPECT_EQ(first->size(), QSize(260, 140));
    EXPECT_EQ(second->size(), QSize(260, 140));
}

TEST(OSKBezelView, DraggingInsideMovesTheWindow)
{
    Bezel bezel;
    drag(bezel.view(), {200, 150}, {230, 140});
    EXPECT_EQ(bezel.view()->dragType(), OSKBezelView::NoDrag);
    EXPECT_EQ(bezel.window.frame(), QRectF(130, 90, 200, 100));
    // Qt hands whole points to widgets; finer positions are truncated toward zero.
    EXPECT_EQ(OSKBezelView::draggedFrame({100, 100, 200, 100}, {200, 150}, {230.7, 140.2},
                                         OSKBezelView::MoveDrag, 600),
              QRectF(130, 90, 200, 100));
    EXPECT_EQ(OSKBezelView::draggedFrame({100, 100, 200, 100}, {299, 101}, {309.9, 91.5},
                                         OSKBezelView::ResizeDrag, 600),
              QRectF(100, 90, 210, 109));
}

TEST(OSKBezelView, TheBottomRightCornerResizesWithTheTopEdgeFixed)
{
    const struct
    {
        QPointF from;
        QPointF to;
        QRectF expected;
    } cases[] = {
        // Wider and taller: the bottom goes down, the top stays at 200.
        {{295, 105}, {325, 65}, {100, 60, 230, 140}},
        // Far up and left: no smaller than 20 x 20, and still the top at 200.
        {{299, 101}, {0, 600}, {100, 180, 20, 20}},
        // The corner square's edges count as the corner.
        {{290, 110}, {280, 120}, {100, 110, 190, 90}},
    };
    for (const auto &c : cases) {
        Bezel bezel;
        drag(bezel.view(), c.from, c.to);
        EXPECT_EQ(bezel.window.frame(), c.expected) << c.from.x() << "," << c.from.y();
    }
    // Just outside the square: a move.
    Bezel bezel;
    drag(bezel.view(), {289, 105}, {299, 115});
    EXPECT_EQ(bezel.window.frame(), QRectF(110, 110, 200, 100));
}

TEST(OSKBezelView, StopsTwentyTwoPointsBelowTheTopOfTheMainScreen)
{
    const double top = OSKScreenCoordinates::mainScreenHeight() - OSKBezelView::topMargin;
    Bezel moved;
    drag(moved.view(), {200, 150}, {200, 5000});
    EXPECT_EQ(moved.window.frame(), QRectF(100, top - 100, 200, 100));
    // A window already above the limit is lowered under it by a resize too.
    Bezel high;
    high.window.setFrame(QRectF(100, top, 200, 100));
    drag(high.view(), {295, top + 5}, {296, top + 5});
    EXPECT_EQ(high.window.frame(), QRectF(100, top - 100, 201, 100));
}
