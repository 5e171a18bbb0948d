#include "TLPaneHost.h"
#include "ConfigurationFolderTest.h"
#include "EventLoopWait.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKUserDefaults.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

// The window as each run of the settings application makes it, around the staged pane, on the offscreen
// platform's screen, in a root where no daemon runs; its defaults go to a folder of the test's.
namespace {

class TLPaneHostTest : public ConfigurationFolderTest
{
protected:
    void SetUp() override
    {
        OSKUserDefaults::standardUserDefaults().removeObjectForKey(TLPaneHost::windowFrameKey);
        system.makeParent(OSKPaths::logFile);
    }

    // One run's window, shown; nothing when the pane cannot be loaded.
    static std::unique_ptr<TLPaneHost> openWindow()
    {
        auto host = std::make_unique<TLPaneHost>();
        if (!host->loadPane(QStringLiteral(PANE_PATH)))
            return nullptr;
        host->show();
        if (!waitUntil([&host] { return host->window()->isVisible(); }, 30000))
            return nullptr;
        return host;
    }

    // Leaves a window where a person put it, then closes it as they would.
    static bool leaveWindowAt(const QRect &frame)
    {
        std::unique_ptr<TLPaneHost> host = openWindow();
        if (!host)
            return false;
        host->window()->setGeometry(frame);
        if (!waitUntil([&] { return host->window()->geometry() == frame; }, 30000))
            return false;
        return host->window()->close();
    }

    TemporaryRoot system;
};

} // namespace

TEST_F(TLPaneHostTest, TheNextRunOpensTheWindowWhereTheLastOneWasClosed)
{
    QRect natural;
    {
        std::unique_ptr<TLPaneHost> first = openWindow();
        ASSERT_TRUE(first);
        natural = first->window()->geometry();
    }
    const QRect left(natural.topLeft() + QPoint(37, 23), natural.size() + QSize(41, 29));
    ASSERT_TRUE(leaveWindowAt(left));

    // Written out at once, not only held by this process.
    const std::optional<QVariant> stored =
        OSKPropertyList::readFile(OSKUserDefaults::standardUserDefaults().filePath());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->toMap().value(TLPaneHost::windowFrameKey).typeId(), QMetaType::QByteArray);

    std::unique_ptr<TLPaneHost> next = openWindow();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->window()->geometry(), left);
}

TEST_F(TLPaneHostTest, AFrameThatNoLongerFitsOrCannotBeReadStillShowsTheWholeWindow)
{
    QRect natural;
    {
        std::unique_ptr<TLPaneHost> first = openWindow();
        ASSERT_TRUE(first);
        natural = first->window()->geometry();
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    // Left on a larger screen than the one there is now: beyond its corner, and larger than it.
    for (const QRect &frame :
         {QRect(1500, 1200, natural.width(), natural.height()), QRect(500, 400, 1200, 900)}) {
        SCOPED_TRACE(
            testing::PrintToString(std::make_tuple(frame.x(), frame.y(), frame.width(), frame.height())));
        ASSERT_TRUE(leaveWindowAt(frame));
        std::unique_ptr<TLPaneHost> next = openWindow();
        ASSERT_TRUE(next);
        // Its whole size, from a corner on the screen (the window manager's frame may take a few pixels
        // more).
        const QRect restored = next->window()->geometry();
        EXPECT_TRUE(screen.contains(restored.topLeft())) << restored.x() << "," << restored.y();
        EXPECT_LE(restored.width(), screen.width());
        EXPECT_LE(restored.height(), screen.height());
    }

    // Whatever else the defaults hold under the key, the window opens as though nothing were saved.
    for (const QVariant &junk :
         {QVariant(QByteArray("not a frame")), QVariant(u"a string"_s), QVariant(qint64(7))}) {
        SCOPED_TRACE(junk.toString().toStdString());
        OSKUserDefaults::standardUserDefaults().setObject(junk, TLPaneHost::windowFrameKey);
        std::unique_ptr<TLPaneHost> next = openWindow();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->window()->geometry(), natural);
    }
}

// 1440x900 at twice the size leaves 720x450, less a panel and a title bar: the whole window, padlock row
// included, fits in that, the table giving up rows. Outside an installed icon theme it still has its icon.
TEST_F(TLPaneHostTest, TheWindowFitsASmallScaledScreenAndHasItsIcon)
{
    std::unique_ptr<TLPaneHost> host = openWindow();
    ASSERT_TRUE(host);
    const QSize smallest = host->window()->minimumSizeHint();
    EXPECT_LE(smallest.width(), 720);
    EXPECT_LE(smallest.height(), 450 - 32 - 32) << smallest.height();
    EXPECT_FALSE(host->window()->windowIcon().isNull());
    EXPECT_FALSE(host->window()->windowIcon().pixmap(32, 32).isNull());
}
