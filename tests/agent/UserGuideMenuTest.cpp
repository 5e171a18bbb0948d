/*
 * Opens the user's guide and reads the tray menu through real agent controllers, once per desktop
 * language chosen by the test run. The first test builds an application bundle in a temporary root
 * holding both guides. It catches the file addresses sent to the desktop and checks that the one
 * opened is the guide EXPECTED_GUIDE names. The second test reads the agent bundle's string table
 * named by EXPECTED_TABLE and compares its texts with the enabled entries of the controller's
 * menu. Each controller is destroyed in its own scope before the shared communication center's
 * observer is cleared.
 */
#include "TLUserAgentController.h"
#include "TemporaryRoot.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKStringTable.h"
#include "ipc/TLCommunicationCenter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QUrl>
#include <gtest/gtest.h>

// Run once on an English and once on a French desktop (TARNOLY_TEST_LOCALE); EXPECTED_GUIDE names the
// file that the menu's user's guide entry must open there, EXPECTED_TABLE the agent's table ("French")
// whose texts its menu must show.
namespace {

// Records the files that the agent hands to the desktop.
class OpenedFiles : public QObject
{
    Q_OBJECT

public:
    // Every file address handed over, in order.
    QList<QUrl> urls;

public Q_SLOTS:
    // The URL handler calls this by name, so it must remain a slot. The moc include at the end of
    // the file builds it.
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace

TEST(UserGuideMenuTest, OpensTheGuideInTheDesktopsLanguage)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.isValid());
    // The application bundle with both guides, as the build renders them.
    const QString contents = OSKPaths::applicationBundle + QStringLiteral("/Contents");
    ASSERT_TRUE(root.makeParent(contents + QStringLiteral("/Info.plist")));
    // Only a bundle identifier is written. Which guide opens depends on the desktop language, not
    // on anything in this file.
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("com.tarnoly.Tarnoly")}},
        root.file(contents + QStringLiteral("/Info.plist")), {}));
    for (const QString &guide :
         {QStringLiteral("User's guide.pdf"), QStringLiteral("Guide de l'utilisateur.pdf")})
        ASSERT_TRUE(root.write(contents + QStringLiteral("/Resources/") + guide, "%PDF-1.4\n%%EOF\n"));

    OpenedFiles opened;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    {
        // The scope destroys the controller before the URL handler and the observer are reset.
        TLUserAgentController controller(OSKBundle::bundleWithPath(QStringLiteral(AGENT_BUNDLE)));
        controller.userGuideMenu();
    }
    TLCommunicationCenter::sharedInstance().setObserver(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    // Exactly one file must be handed to the desktop.
    ASSERT_EQ(opened.urls.size(), 1);
    EXPECT_EQ(opened.urls.first().toLocalFile(),
              root.file(contents + QStringLiteral("/Resources/") + qEnvironmentVariable("EXPECTED_GUIDE")));
}

TEST(UserGuideMenuTest, TheTrayMenuSpeaksTheDesktopsLanguage)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.isValid());
    const OSKBundle *agent = OSKBundle::bundleWithPath(QStringLiteral(AGENT_BUNDLE));
    ASSERT_TRUE(agent);
    // The expected texts come from the table file itself. A missing key becomes an empty string in
    // the expected list, which the comparison below fails on.
    const std::optional<OSKStringTable> table = OSKStringTable::fromFile(
        agent->resourcePath() + QLatin1Char('/') + qEnvironmentVariable("EXPECTED_TABLE") +
        QStringLiteral(".lproj/Localizable.strings"));
    ASSERT_TRUE(table);
    QStringList expected;
    for (const QString &key :
         {TLUserAgentController::openPrefsKey, TLUserAgentController::checkUpdatesMenuKey,
          TLUserAgentController::userGuideKey})
        expected << table->value(key).value_or(QString());

    QStringList shown;
    {
        TLUserAgentController controller(agent);
        controller.awakeFromNib();
        // The menu is found among the top-level widgets. Separators and disabled entries, such as
        // the daemon status line, are left out, which leaves the three commands in order.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(widget)) {
                for (const QAction *action : menu->actions()) {
                    if (!action->isSeparator() && action->isEnabled())
                        shown << action->text();
                }
            }
        }
    }
    TLCommunicationCenter::sharedInstance().setObserver(nullptr);
    EXPECT_EQ(shown, expected);
}

#include "UserGuideMenuTest.moc"
