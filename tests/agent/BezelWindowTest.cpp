/*
 * Tests the agent's panel windows: the type values and names, placement of update and simple
 * panels, dragging and the saved frame, the fades, and the button layout. Each fixture test starts
 * from the 1440 by 900 screen checked in SetUp, with the saved frames of every panel type removed.
 * Each test drives a panel through a controller built from the interface file the build names. The
 * show helper waits for the fade-in to end before any geometry is read.
 */
#include "BezelWindow.h"
#include "BezelView.h"
#include "BezelWindowController.h"
#include "EventLoopWait.h"

#include "foundation/OSKUserDefaults.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

// The panels on the 1440 x 900 screen that the test's platform configuration gives.
namespace {

class BezelWindowTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1440, 900));
        // A dragged panel saves its frame under the prefix plus the type's autosave name, and
        // later panels would take it; clearing here keeps the tests independent.
        for (const BezelWindowType type : BezelWindowTypes::allCases())
            OSKUserDefaults::standardUserDefaults().removeObjectForKey(
                BezelWindow::frameKeyPrefix + BezelWindowTypes::frameAutosaveName(type));
    }

    static BezelWindow *panel(BezelWindowController &controller, BezelWindowType type, int width)
    {
        BezelWindow *window = controller.window();
        window->setBezelType(type);
        // Only the width is set; the height stays as loaded from the interface.
        window->resize(width, window->height());
        return window;
    }

    static void show(BezelWindow *window)
    {
        window->showWithMainMessage(QStringLiteral("Message"), std::nullopt, QStringLiteral("Later"),
                                    QStringLiteral("OK"), {}, {});
        // Full opacity means the fade-in is over before the test reads the panel.
        ASSERT_TRUE(waitUntil([&] { return window->isVisible() && window->windowOpacity() == 1.0; }));
    }

    static void drag(BezelWindow *window, QPointF from, QPointF to)
    {
        BezelView *view = window->view();
        const QPointF local = view->mapFromGlobal(from);
        // One press, one move and one release, each sent straight to the view and handled before
        // sendEvent returns. During the move the left button is held but no button changes state.
        // Each event carries both local and global positions.
        QMouseEvent press(QEvent::MouseButtonPress, local, from, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(view, &press);
        QMouseEvent move(QEvent::MouseMove, view->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, view->mapFromGlobal(to), to, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &release);
    }
};

} // namespace

TEST(BezelWindowTypeTest, RawValuesNamesAndCases)
{
    EXPECT_EQ(BezelWindowTypes::fromRawValue(1), BezelWindowType::simple);
    EXPECT_EQ(BezelWindowTypes::fromRawValue(2), BezelWindowType::update);
    // Raw values start at 1: 0 and 3 name no type.
    EXPECT_FALSE(BezelWindowTypes::fromRawValue(0).has_value());
    EXPECT_FALSE(BezelWindowTypes::fromRawValue(3).has_value());
    EXPECT_EQ(BezelWindowTypes::allCases(),
              (QList<BezelWindowType>{BezelWindowType::simple, BezelWindowType::update}));
    EXPECT_EQ(BezelWindowTypes::frameAutosaveName(BezelWindowType::simple), QStringLiteral("Simple"));
    EXPECT_EQ(BezelWindowTypes::frameAutosaveName(BezelWindowType::update), QStringLiteral("Update"));
}

// (1010, 718) from the bottom left is a top-left corner 182 below the top and 30 from the right edge.
TEST_F(BezelWindowTest, AnUpdatePanelGoesNearTheTopRightCornerAndASimpleOneInTheCentre)
{
    BezelWindowController updateController{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *update = panel(updateController, BezelWindowType::update, 400);
    EXPECT_EQ(update->frameAutosaveName(), QStringLiteral("Update"));
    EXPECT_TRUE(update->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(update->windowFlags() & Qt::WindowStaysOnTopHint);
    show(update);
    // With width 400, the left edge is 1440 - 30 - 400 = 1010. The right edge at 1409 leaves 1440
    // - 1409 - 1 = 30 columns.
    EXPECT_EQ(update->geometry().topLeft(), QPoint(1010, 182));
    EXPECT_EQ(1440 - update->geometry().right() - 1, 30);

    BezelWindowController simpleController{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *simple = panel(simpleController, BezelWindowType::simple, 400);
    show(simple);
    EXPECT_EQ(simple->geometry().center(), QRect(0, 0, 1440, 900).center());
    EXPECT_TRUE(simple->leftButton()->isVisibleTo(simple));
    EXPECT_EQ(simple->leftButton()->text(), QStringLiteral("Later"));
}

TEST_F(BezelWindowTest, ADraggedPanelStops22PointsBelowTheTopAndComesBackThere)
{
    QRect dragged;
    {
        BezelWindowController controller{QStringLiteral(BEZEL_INTERFACE)};
        BezelWindow *window = panel(controller, BezelWindowType::simple, 400);
        show(window);
        const QPointF grip = window->geometry().center();
        // Moving 1000 up would carry the panel far above the screen. It stops with its top at 22,
        // while the horizontal move of 300 is kept.
        drag(window, grip, grip + QPointF(-300, -1000));
        EXPECT_EQ(window->geometry().top(), 22);
        EXPECT_EQ(window->geometry().center().x(), int(grip.x()) - 300);
        drag(window, window->geometry().center(), window->geometry().center() + QPointF(0, 100));
        // A further 100 down from the stop gives 22 + 100 = 122, so the stop does not hold the
        // panel there.
        EXPECT_EQ(window->geometry().top(), 122);
        dragged = window->geometry();
    }
    // A new panel of the same kind takes the saved frame, which lies on the screen.
    BezelWindowController controller{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *window = panel(controller, BezelWindowType::simple, 400);
    show(window);
    // Same kind and same interface file, so the frame the first panel saved applies.
    EXPECT_EQ(window->geometry(), dragged);
}

TEST_F(BezelWindowTest, ASavedFrameOffTheScreenGivesWayToThePlacementRule)
{
    // From the bottom left: mostly beyond the right edge.
    OSKUserDefaults::standardUserDefaults().setObject(QStringLiteral("1300 400 400 150"),
                                                      BezelWindow::frameKeyPrefix + QStringLiteral("Update"));
    BezelWindowController controller{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *window = panel(controller, BezelWindowType::update, 400);
    show(window);
    // The saved frame spans x 1300 to 1700 on a 1440-wide screen, leaving 140 of its 400 columns
    // visible. The panel lands where the update placement puts it instead.
    EXPECT_EQ(window->geometry().topLeft(), QPoint(1010, 182));
}

// The fade itself is the Kit window's (its tests time it); the panel fades in when shown and out when
// closed.
TEST_F(BezelWindowTest, FadesInWithItsButtonsAndOutBeforeClosing)
{
    BezelWindowController controller{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *window = panel(controller, BezelWindowType::simple, 400);
    bool leftRan = false;
    bool rightRan = false;
    window->showWithMainMessage(
        QStringLiteral("Message"), QStringLiteral("Alert"), QStringLiteral("Left"), QStringLiteral("Right"),
        [&] { leftRan = true; }, [&] { rightRan = true; });
    // Right after showing, the fade-in has begun but not ended.
    EXPECT_LT(window->windowOpacity(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return window->windowOpacity() == 1.0; }));
    EXPECT_TRUE(window->redLabel()->isVisibleTo(window));
    EXPECT_EQ(window->redLabel()->text(), QStringLiteral("Alert"));

    // The buttons run their completions and leave the panel up.
    window->leftButton()->click();
    window->rightButton()->click();
    EXPECT_TRUE(leftRan);
    EXPECT_TRUE(rightRan);
    EXPECT_TRUE(window->isVisible());

    window->closeBezel();
    // Still up right after closeBezel: it hides only once the fade-out ends, leaving opacity at 0.
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->windowOpacity(), 0.0);
}

TEST_F(BezelWindowTest, ButtonsWidenLeftwardsToTheirTitlesAndComeBackForShortOnes)
{
    BezelWindowController controller{QStringLiteral(BEZEL_INTERFACE)};
    BezelWindow *window = panel(controller, BezelWindowType::update, 400);
    QPushButton *left = window->leftButton();
    QPushButton *right = window->rightButton();
    const QRect leftDesign = left->geometry();
    const QRect rightDesign = right->geometry();
    // The columns strictly between the two designed buttons, which must stay the same when the
    // right one widens.
    const int gap = rightDesign.left() - leftDesign.right() - 1;

    window->showWithMainMessage(QStringLiteral("Nouvelle version dispo 3.2"), std::nullopt,
                                QStringLiteral("Pas encore"), QStringLiteral("Télécharger maintenant"), {},
                                {});
    // Unless the long title overflows the designed button, the checks below would prove nothing.
    ASSERT_GT(right->sizeHint().width(), rightDesign.width()) << "the title must not fit the file's button";
    EXPECT_GE(right->width(), right->sizeHint().width());
    EXPECT_GE(left->width(), left->sizeHint().width());
    // The right button keeps its right edge and top and grows leftwards, pushing the left one
    // along while the gap stays.
    EXPECT_EQ(right->geometry().right(), rightDesign.right());
    EXPECT_EQ(right->geometry().top(), rightDesign.top());
    EXPECT_EQ(right->geometry().left() - left->geometry().right() - 1, gap);
    EXPECT_GE(left->geometry().left(), 0);

    show(window);
    // Showing again with the short titles Later and OK restores the designed frames.
    EXPECT_EQ(left->geometry(), leftDesign);
    EXPECT_EQ(right->geometry(), rightDesign);
}
