/*
 * Drives one agent controller, built once for the suite from the staged agent bundle in a
 * temporary root, through its tray icon, menu, panels, update check and plug-in workers. The
 * controller and root are shared static state, so each test resets what it relies on. SetUp
 * deletes the probe record and the log, and tests that need the icon write preferences and call
 * getPrefs(). The probe plug-ins append one line per call to a record file, which calls() parses
 * into call, label, object and thread. The last test deletes the controller, so it must stay last.
 */
#include "TLUserAgentController.h"
#include "BezelWindow.h"
#include "EventLoopWait.h"
#include "TLDaemonStatusLine.h"
#include "TemporaryRoot.h"
#include "TestUpdateServer.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/TLCommunicationCenter.h"
#include "update/TLUpdateChecker.h"
#include "update/TLUserAgentUpdateChecks.h"
#include "widgets/OSKImageExtensions.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

// The controller in this process, with the staged agent bundle's texts, images and panels, in a root of
// its own, with the probe plug-ins standing for an action. Tests look at what the agent shows (its tray
// icon, menu and panels) and at what the probes and the log record.
namespace {

// The record the probe plug-ins append to, resolved inside the root. Each line reads "call label
// object thread".
const QString agentRecord = QStringLiteral("/var/lib/tarnoly-probe/agent.log");
const QString probePath = QStringLiteral(AGENT_PROBES_DIR "/AgentProbeAlpha.tlplugin");
// Log line written each time an act worker ends, so counting it tells how many workers have
// finished.
const QString endOfAct = QStringLiteral("Fin du thread Act");

struct Call
{
    QString call, label, object, thread;
};

class TLUserAgentControllerTest : public testing::Test
{
protected:
    // Built once for all tests. After awakeFromNib the controller has its menu, and every test
    // then works on this same controller.
    static void SetUpTestSuite()
    {
        root = new TemporaryRoot;
        root->makeParent(OSKPaths::logFile);
        agent = OSKBundle::bundleWithPath(QStringLiteral(AGENT_BUNDLE));
        controller = new TLUserAgentController(agent);
        controller->awakeFromNib();
    }
    // Deletes the controller before clearing the communication center's observer and the root. If
    // the last test already deleted it, the pointer is null and the delete does nothing.
    static void TearDownTestSuite()
    {
        delete controller;
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
        delete root;
    }
    void SetUp() override
    {
        ASSERT_TRUE(root->isValid());
        ASSERT_NE(agent, nullptr);
        // Both files outlive earlier tests, so they are removed to let every count start from
        // zero.
        QFile::remove(root->file(agentRecord));
        QFile::remove(root->file(OSKPaths::logFile));
    }

    static void writePrefs(const QVariantMap &prefs)
    {
        root->makeParent(OSKPaths::preferencesFile);
        ASSERT_TRUE(OSKPropertyList::writeFile(prefs, root->file(OSKPaths::preferencesFile), {false, 0644}));
    }
    static QString log() { return QString::fromUtf8(root->read(OSKPaths::logFile)); }
    // Waits up to a minute for at least `times` occurrences, then requires exactly that many, so
    // an extra line also fails.
    static bool logShows(const QString &text, qsizetype times)
    {
        return waitUntil([&] { return log().count(text) >= times; }, 60000) && log().count(text) == times;
    }
    static QList<Call> calls()
    {
        QList<Call> result;
        for (const QString &line :
             QString::fromUtf8(root->read(agentRecord)).split(u'\n', Qt::SkipEmptyParts)) {
            // A thread name may hold spaces, so everything after the third field is joined back
            // together. Lines with fewer than four fields are skipped.
            const QStringList parts = line.split(u' ');
            if (parts.size() >= 4)
                result.append({parts[0], parts[1], parts[2], parts.mid(3).join(u' ')});
        }
        return result;
    }
    static OSKNotification request(const QString &name, const QDateTime &date, QVariantMap parameters,
                                   const QString &path = probePath)
    {
        return OSKNotification(name, TLNotificationNames::userAgentTag,
                               QVariantMap{{TLNotificationNames::scheduleBundlePathKey, path},
                                           {TLNotificationNames::scheduleDateKey, date},
                                           {TLNotificationNames::scheduleParametersKey, parameters}});
    }

    // What the agent shows: its tray icon, when it has one, and that icon's menu.
    static QSystemTrayIcon *statusItem()
    {
        // Flags the test if the controller ever owns two icons, and returns null when it owns
        // none.
        const QList<QSystemTrayIcon *> items = controller->findChildren<QSystemTrayIcon *>();
        EXPECT_LE(items.size(), 1) << "one icon at most";
        return items.value(0);
    }
    static QMenu *menu()
    {
        // Shows the icon through preferences and a reload, so every call to menu() also resets the
        // preferences to this one key.
        writePrefs({{TLScheduleKeys::showInMenuBar, qint64(1)}});
        controller->getPrefs();
        return statusItem() ? statusItem()->contextMenu() : nullptr;
    }
    static QString text(const QString &key) { return agent->localizedString(key); }
    // An icon as the tray or the menu draws it, to compare with the bundle's image of a name.
    static QImage picture(const QIcon &icon)
    {
        // Renders at 16×16 in a single pixel format, so images from different sources compare
        // pixel by pixel.
        return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    static QImage picture(const QString &imageName)
    {
        return picture(QIcon(QPixmap::fromImage(OSKImageExtensions::imageNamed(imageName, agent))));
    }
    static bool updateTimerRuns()
    {
        const QList<QTimer *> timers = controller->findChildren<QTimer *>();
        // The update timer is recognised among the controller's timers by its interval.
        return std::any_of(timers.cbegin(), timers.cend(), [](const QTimer *timer) {
            return timer->isActive() && timer->interval() == TLUserAgentController::updateCheckIntervalMs;
        });
    }

    static inline TemporaryRoot *root = nullptr;
    static inline OSKBundle *agent = nullptr;
    static inline TLUserAgentController *controller = nullptr;
};

} // namespace

TEST_F(TLUserAgentControllerTest, ShowsKeepsOrRemovesTheStatusItemOnlyFor1And0)
{
    writePrefs({{TLScheduleKeys::showInMenuBar, qint64(1)}});
    controller->getPrefs();
    QSystemTrayIcon *item = statusItem();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->contextMenu(), nullptr);
    EXPECT_TRUE(item->isVisible());

    struct Step
    {
        QVariant show;
        bool present;
        bool same;
    };
    // 1 again keeps the one item; 2 and a text neither show nor remove; 0 or an absent key removes it.
    const std::vector<Step> steps{
        {qint64(1), true, true},   {qint64(2), true, true},  {QStringLiteral("x"), false, false},
        {qint64(2), false, false}, {qint64(1), true, false}, {QVariant(), false, false}};
    // For each step the preferences file holds only that value, or no key at all when the QVariant
    // is invalid.
    for (const Step &step : steps) {
        QVariantMap prefs;
        if (step.show.isValid())
            prefs.insert(TLScheduleKeys::showInMenuBar, step.show);
        writePrefs(prefs);
        controller->getPrefs();
        EXPECT_EQ(statusItem() != nullptr, step.present) << qPrintable(step.show.toString());
        // A "same" step requires the very same icon object, not a new one built in its place.
        if (step.same) {
            EXPECT_EQ(statusItem(), item);
        }
        // Follows the current icon, so a later "same" step compares against it.
        if (statusItem())
            item = statusItem();
    }
}

TEST_F(TLUserAgentControllerTest, AMissingFileLeavesTheStatusItemAndStopsTheUpdateTimer)
{
    writePrefs({{TLScheduleKeys::showInMenuBar, qint64(1)}, {TLScheduleKeys::checkUpdates, qint64(1)}});
    controller->getPrefs();
    ASSERT_NE(statusItem(), nullptr);
    // The timer's first tick is a minute away: the reload itself checks nothing.
    EXPECT_TRUE(updateTimerRuns());
    EXPECT_FALSE(log().contains(QStringLiteral("Verification des mises a jour")));

    QFile::remove(root->file(OSKPaths::preferencesFile));
    controller->getPrefs();
    // Removing the file and reloading logs that it cannot be read. The icon stays, but the update
    // timer stops.
    EXPECT_TRUE(log().contains(QStringLiteral("Le fichier de preferences n'existe pas ou est illisible...")));
    EXPECT_NE(statusItem(), nullptr);
    EXPECT_FALSE(updateTimerRuns());
}

TEST_F(TLUserAgentControllerTest, TheMenuShowsTheDaemonCheckForASecondThenItsState)
{
    QMenu *shown = menu();
    ASSERT_NE(shown, nullptr);
    QStringList texts;
    for (const QAction *action : shown->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Expected order: the daemon status line, a separator, open preferences, check updates, a
    // separator, the user's guide.
    EXPECT_EQ(texts, (QStringList{text(TLDaemonStatusLine::checkingKey), QStringLiteral("-"),
                                  text(TLUserAgentController::openPrefsKey),
                                  text(TLUserAgentController::checkUpdatesMenuKey), QStringLiteral("-"),
                                  text(TLUserAgentController::userGuideKey)}));
    QAction *status = shown->actions().constFirst();
    // The status line only reports and cannot be chosen.
    EXPECT_FALSE(status->isEnabled());

    QElapsedTimer opened;
    opened.start();
    // Opening the menu starts the daemon check. Starting the timer before this call lets the delay
    // be measured.
    controller->menuWillOpen();
    // Spinning: the icon turns, frame after frame.
    ASSERT_TRUE(waitUntil([&] { return !status->icon().isNull(); }));
    const QImage frame = picture(status->icon());
    EXPECT_TRUE(waitUntil([&] { return picture(status->icon()) != frame; }));
    EXPECT_EQ(status->text(), text(TLDaemonStatusLine::checkingKey));
    // No daemon runs in this root.
    ASSERT_TRUE(waitUntil([&] { return status->text() == text(TLDaemonStatusLine::daemonDownKey); }, 30000));
    // The answer comes no sooner than daemonCheckDelayMs, with 20 ms allowed for timer slack. For
    // a delay of 1000 ms, any result after 980 ms passes.
    EXPECT_GE(opened.elapsed(), TLUserAgentController::daemonCheckDelayMs - 20);
    EXPECT_EQ(picture(status->icon()), picture(QStringLiteral("Unavailable")));

    // Closing the menu drops the icon and puts the checking text back for the next opening.
    controller->menuDidClose();
    ASSERT_TRUE(waitUntil([&] { return status->icon().isNull(); }));
    EXPECT_EQ(status->text(), text(TLDaemonStatusLine::checkingKey));
}

TEST_F(TLUserAgentControllerTest, OneObjectPerOccurrenceOnWorkerThreadsUntilTheReload)
{
    // An empty preferences file and a reload leave no plug-in objects from earlier tests, as the
    // reload later in this test shows.
    writePrefs({});
    controller->getPrefs();
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QDateTime second = first.addDays(1);
    const QVariantMap parameters{{QStringLiteral("Label"), QStringLiteral("p")}};

    controller->anticipateEvent(
        request(TLNotificationNames::userAgentMustAnticipateEvent, first, parameters));
    // The anticipation runs on its own worker. Waiting for its record keeps it first in the file.
    ASSERT_TRUE(waitUntil([] { return calls().size() == 1; }, 60000));
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, first, parameters));
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, second, parameters));
    ASSERT_TRUE(logShows(endOfAct, 2));

    // Each object withdraws its warning once it has acted, on the act's thread.
    QList<Call> recorded = calls();
    // One anticipate line, then one act and one stopAnticipation for each of the two dates: 1 + 2
    // × 2 = 5 lines.
    ASSERT_EQ(recorded.size(), 5);
    EXPECT_EQ(recorded[0].call, QStringLiteral("anticipate"));
    EXPECT_EQ(recorded[0].thread, TLUserAgentController::anticipateQueueLabel);
    QSet<QString> actObjects;
    QSet<QString> withdrawn;
    for (const Call &call : recorded.mid(1)) {
        EXPECT_EQ(call.thread, TLUserAgentController::actQueueLabel);
        if (call.call == QStringLiteral("act")) {
            EXPECT_FALSE(withdrawn.contains(call.object)) << "withdrawn before acting";
            actObjects.insert(call.object);
        } else {
            EXPECT_EQ(call.call, QStringLiteral("stopAnticipation"));
            withdrawn.insert(call.object);
        }
    }
    EXPECT_EQ(withdrawn, actObjects);
    // The anticipation for the first date and that date's act share one object.
    EXPECT_TRUE(actObjects.contains(recorded[0].object)) << "the warning's object acts";
    EXPECT_EQ(actObjects.size(), 2) << "another date, another object";

    // The reload stops and drops both objects.
    QFile::remove(root->file(agentRecord));
    // The reload writes 4 lines: stopAnticipation for both objects, then stopAction for both.
    controller->getPrefs();
    recorded = calls();
    ASSERT_EQ(recorded.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recorded[i].call,
                  i < 2 ? QStringLiteral("stopAnticipation") : QStringLiteral("stopAction"));
    EXPECT_EQ(QSet<QString>({recorded[2].object, recorded[3].object}), actObjects);

    QFile::remove(root->file(agentRecord));
    // The same date as before now gets a fresh object, whose act is followed by its
    // stopAnticipation.
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, first, parameters));
    ASSERT_TRUE(logShows(endOfAct, 3));
    recorded = calls();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[0].call, QStringLiteral("act"));
    EXPECT_FALSE(actObjects.contains(recorded[0].object)) << "the reload dropped the old object";
}

TEST_F(TLUserAgentControllerTest, AWorkerLivesAsLongAsItsPlugInKeepsATimer)
{
    const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(7200);
    // A date two hours ahead keeps this occurrence apart from earlier tests. The "Timer Ms"
    // parameter asks the probe for a 3000 ms timer.
    controller->actEvent(
        request(TLNotificationNames::userAgentMustActEvent, date,
                {{QStringLiteral("Label"), QStringLiteral("t")}, {QStringLiteral("Timer Ms"), 3000}}));
    ASSERT_TRUE(waitUntil([] { return !calls().isEmpty(); }, 30000));
    // Right after the act the worker is still alive, held by its pending timer.
    EXPECT_FALSE(log().contains(endOfAct));
    ASSERT_TRUE(logShows(endOfAct, 1));
    const QList<Call> recorded = calls();
    // The lines are act, then stopAnticipation, then the timer's firing, still on the act thread,
    // before the worker ends.
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded[1].call, QStringLiteral("stopAnticipation"));
    EXPECT_EQ(recorded[2].call, QStringLiteral("timer"));
    EXPECT_EQ(recorded[2].thread, TLUserAgentController::actQueueLabel);
}

TEST_F(TLUserAgentControllerTest, ARequestForAMissingBundleIsLoggedAndDropped)
{
    const QString missing = root->path() + QStringLiteral("/Missing.tlplugin");
    const QDateTime date = QDateTime::currentDateTimeUtc();
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, date, {}, missing));
    controller->anticipateEvent(
        request(TLNotificationNames::userAgentMustAnticipateEvent, date, {}, missing));
    // Each request for the missing bundle is logged with its data, opening with a brace, and the
    // bundle's path appears in the log.
    ASSERT_TRUE(logShows(QStringLiteral("Event introuvable (anticipate): {"), 1));
    // The act worker still ends once even though nothing could be loaded, and no probe was called.
    ASSERT_TRUE(logShows(endOfAct, 1));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Schedule introuvable (act): {"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(missing));
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(TLUserAgentControllerTest, TheMessagePanelHasOnlyOKAndClosesWithIt)
{
    // No guide exists in this root, so the menu entry shows the simple panel with a not-found
    // message naming the guide's path.
    controller->userGuideMenu();
    BezelWindow *panel = controller->simpleBezel();
    // An opacity of 1.0 marks the end of the fade-in.
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowOpacity() == 1.0; }));
    EXPECT_EQ(panel->bezelType(), BezelWindowType::simple);
    EXPECT_TRUE(panel->mainLabel()->text().startsWith(QStringLiteral("User's Guide (")));
    EXPECT_TRUE(panel->mainLabel()->text().endsWith(QStringLiteral("/User's guide.pdf) not found")))
        << qPrintable(panel->mainLabel()->text());
    // isVisibleTo reads each widget's own state within the panel, whether or not the panel is
    // shown.
    EXPECT_FALSE(panel->leftButton()->isVisibleTo(panel));
    EXPECT_FALSE(panel->redLabel()->isVisibleTo(panel));
    EXPECT_EQ(panel->rightButton()->text(), text(TLUserAgentController::okButtonKey));

    panel->rightButton()->click();
    EXPECT_TRUE(panel->isVisible()) << "the panel fades out before it closes";
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
}

// Records the addresses that the agent hands to the desktop's URL handler.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    // Every address handed over, in order.
    QList<QUrl> urls;

public Q_SLOTS:
    // setUrlHandler calls this by name, so it must remain a slot, and the moc include at the end
    // of the file is needed.
    void open(const QUrl &url) { urls.append(url); }
};

// The menu's "Check updates" against a local HTTPS update server that the application bundle names.
TEST_F(TLUserAgentControllerTest, TheMenusUpdateCheckShowsWhatTheServerAnswers)
{
    // An HTTPS server on a free port with its own certificate authority. Port 0 means it did not
    // start, and problem() says why.
    TestUpdateServer server;
    ASSERT_NE(server.port(), 0) << server.problem().toStdString();
    const QString infoPlist = OSKPaths::applicationBundle + QStringLiteral("/Contents/Info.plist");
    root->makeParent(infoPlist);
    // The application bundle's Info.plist gives the current version 310 and points the checker at
    // this server and its authority file.
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.1")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("310")},
                    {TLUpdateChecker::updateHostKey, QStringLiteral("localhost")},
                    {TLUpdateChecker::updatePortKey, qint64(server.port())},
                    {TLUpdateChecker::updateCAFileKey, server.authorityFile()}},
        root->file(infoPlist), {}));
    OpenedAddresses opened;
    // https addresses go to `opened` instead of a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");

    // Waits up to two minutes for the simple panel to finish fading in, reads its text, and clicks
    // OK before comparing, so the panel closes even when the text differs.
    const auto simplePanelSays = [](const QString &text) {
        BezelWindow *panel = controller->simpleBezel();
        const bool shown =
            waitUntil([&] { return panel->isVisible() && panel->windowOpacity() == 1.0; }, 120000);
        const QString said = panel->mainLabel()->text();
        panel->rightButton()->click();
        return shown && said == text && waitUntil([&] { return !panel->isVisible(); });
    };
    // A 503 with an empty body must be reported as an unreachable server.
    server.answer(503, "");
    controller->checkUpdatesMenu();
    EXPECT_TRUE(simplePanelSays(text(TLUserAgentUpdateChecks::serverUnreachableMessage)));

    // The latest number, 310, equals the bundle's 310, so nothing is offered.
    server.answer(200, R"({"Latest Version Number": 310, "Latest Version String": "3.1"})");
    controller->checkUpdatesMenu();
    EXPECT_TRUE(simplePanelSays(text(TLUserAgentUpdateChecks::upToDateMessage)));

    // Markup in the server's version string is shown as it was sent.
    const QString version = QStringLiteral("3.2 <b>now</b><img src=\"file:///etc/passwd\">");
    // 320 is above 310, so the update panel offers it along with the download address.
    server.answer(
        200,
        R"({"Latest Version Number": 320, "Latest Version String": "3.2 <b>now</b><img src=\"file:///etc/passwd\">",
                           "Latest Version Download URL": "https://tarnoly.example/release/3.2"})");
    BezelWindow *update = controller->updateBezel();
    EXPECT_EQ(update->bezelType(), BezelWindowType::update);
    QString offer = text(TLUserAgentUpdateChecks::newVersionFormat);
    // The table's format string takes the version where "%@" stands.
    offer.replace(QStringLiteral("%@"), version);
    for (const bool download : {false, true}) {
        controller->checkUpdatesMenu();
        ASSERT_TRUE(waitUntil([&] { return update->isVisible() && update->windowOpacity() == 1.0; }, 120000));
        EXPECT_EQ(update->mainLabel()->text(), offer);
        // Plain text format means the tags in the version must appear as characters, not be
        // rendered.
        EXPECT_EQ(update->mainLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(update->leftButton()->text(), text(TLUserAgentUpdateChecks::laterButton));
        EXPECT_EQ(update->rightButton()->text(), text(TLUserAgentUpdateChecks::downloadButton));
        (download ? update->rightButton() : update->leftButton())->click();
        ASSERT_TRUE(waitUntil([&] { return !update->isVisible(); }));
        EXPECT_EQ(opened.urls, download
                                   ? QList<QUrl>{QUrl(QStringLiteral("https://tarnoly.example/release/3.2"))}
                                   : QList<QUrl>{});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // One request per check: the 503, the up-to-date answer and two offers, four in all.
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(TLUserAgentControllerTest, TheIconAndTheStatusColourFollowTheDesktopsScheme)
{
    QMenu *shown = menu();
    ASSERT_NE(shown, nullptr);
    // If the two images were equal, the comparisons below could not tell the schemes apart.
    ASSERT_NE(picture(QStringLiteral("Menu Icon White")), picture(QStringLiteral("Menu Icon Black")));
    const QPalette original = QApplication::palette();
    struct Scheme
    {
        QColor window;
        QString icon;
        QColor status;
    };
    // A dark window colour calls for the white icon and a light grey status colour. A light window
    // colour calls for the black icon and grey.
    const Scheme schemes[] = {{QColor(30, 30, 30), QStringLiteral("Menu Icon White"), QColor(Qt::lightGray)},
                              {QColor(240, 240, 240), QStringLiteral("Menu Icon Black"), QColor(Qt::gray)}};
    for (const Scheme &scheme : schemes) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, scheme.window);
        QApplication::setPalette(palette);
        // The icon is polled rather than read at once, since it may follow the palette change only
        // later.
        EXPECT_TRUE(waitUntil([&] { return picture(statusItem()->icon()) == picture(scheme.icon); }))
            << qPrintable(scheme.icon);
        EXPECT_EQ(controller->hasDarkTheme(), scheme.icon == QStringLiteral("Menu Icon White"));
        EXPECT_TRUE(shown->styleSheet().contains(scheme.status.name())) << qPrintable(shown->styleSheet());
    }
    // Restores the palette so later tests see the original scheme.
    QApplication::setPalette(original);
}

TEST_F(TLUserAgentControllerTest, AnAnsweringDaemonShowsAsRunning)
{
    // The peer program must run as root, so the test is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "the daemon's stand-in must run as root";
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("tarnolyd"));
    // The link runs the peer program under the name tarnolyd. TARNOLY_ROOT points it at this
    // test's root, and its argument is a file inside that root.
    ASSERT_TRUE(QFile::link(QStringLiteral(PLUGIN_PEER), link));
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), root->path());
    daemon.setProcessEnvironment(environment);
    daemon.start(link, {root->file(QStringLiteral("/daemon-requests.jsonl"))});
    ASSERT_TRUE(daemon.waitForStarted());
    // The menu is checked only once the daemon answers a ping, so the status check cannot race the
    // daemon's start.
    ASSERT_TRUE(waitUntil([] { return TLCommunicationCenter::sharedInstance().pingDaemon(); }, 30000));

    QMenu *shown = menu();
    ASSERT_NE(shown, nullptr);
    QAction *status = shown->actions().constFirst();
    controller->menuWillOpen();
    ASSERT_TRUE(waitUntil([&] { return status->text() == text(TLDaemonStatusLine::daemonUpKey); }, 30000));
    EXPECT_EQ(picture(status->icon()), picture(QStringLiteral("Available")));
    controller->menuDidClose();
    // Killing and then waiting ensures no process outlives the test.
    daemon.kill();
    daemon.waitForFinished();
}

// Quitting while an action nobody can interrupt is under way: the agent waits for its workers no longer
// than its deadline, and the held worker, once let go, ends without the controller.
TEST_F(TLUserAgentControllerTest, QuittingDuringALongActionWaitsNoLongerThanTheDeadline)
{
    const QString release = root->path() + QStringLiteral("/release-the-held-action");
    const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(10800);
    controller->actEvent(request(
        TLNotificationNames::userAgentMustActEvent, date,
        {{QStringLiteral("Label"), QStringLiteral("held")}, {QStringLiteral("Hold Until"), release}}));
    // Another one only waits for a timer ten minutes away: asked to end, its worker ends at once.
    controller->actEvent(
        request(TLNotificationNames::userAgentMustActEvent, date.addDays(1),
                {{QStringLiteral("Label"), QStringLiteral("timer")}, {QStringLiteral("Timer Ms"), 600000}}));
    // Both workers must have acted before quitting, otherwise the deletion would have no running
    // action to wait for.
    ASSERT_TRUE(waitUntil(
        [] {
            const QList<Call> recorded = calls();
            return std::count_if(recorded.cbegin(), recorded.cend(),
                                 [](const Call &call) { return call.call == QStringLiteral("act"); }) == 2;
        },
        60000));

    QElapsedTimer quitting;
    quitting.start();
    // Deleting the controller is the quit. The pointer is set to null so TearDownTestSuite's
    // delete does nothing, and no later test in this suite could use a controller.
    delete controller;
    controller = nullptr;
    // The held worker never ends on its own, so the wait runs for the full deadline.
    EXPECT_GE(quitting.elapsed(), TLUserAgentController::workersStopDeadlineMs);
    // The release file does not exist yet, so the held worker is still waiting when the deletion
    // returns.
    EXPECT_FALSE(QFileInfo::exists(release));
    EXPECT_EQ(log().count(endOfAct), 1) << "the timer's worker ended, the held one was let go";

    // Creating the file lets the held worker go. It then ends and logs, with no controller left.
    QFile released(release);
    ASSERT_TRUE(released.open(QIODevice::WriteOnly));
    released.close();
    EXPECT_TRUE(logShows(endOfAct, 2));
}

#include "TLUserAgentControllerTest.moc"
