#include "TLUserAgentController.h"
#include "BezelWindow.h"
#include "BezelWindowController.h"
#include "EventLoopWait.h"
#include "TemporaryRoot.h"
#include "TestUpdateServer.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "update/TLUpdateChecker.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

// The controller in this process, in a root of its own, with the probe plug-ins standing for an action.
namespace {

const QString agentRecord = QStringLiteral("/var/lib/tarnoly-probe/agent.log");
const QString probePath = QStringLiteral(AGENT_PROBES_DIR "/AgentProbeAlpha.tlplugin");

struct Call
{
    QString call, label, object, thread;
};

class TLUserAgentControllerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        root = new TemporaryRoot;
        root->makeParent(OSKPaths::logFile);
        controller = new TLUserAgentController;
        controller->setSimpleBezelController(new BezelWindowController(QStringLiteral(BEZEL_INTERFACE)));
        controller->awakeFromNib();
    }
    static void TearDownTestSuite()
    {
        waitUntil([] { return controller->runningWorkers() == 0; }, 60000);
        delete controller;
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
        delete root;
    }
    void SetUp() override
    {
        ASSERT_TRUE(root->isValid());
        QFile::remove(root->file(agentRecord));
        QFile::remove(root->file(OSKPaths::logFile));
    }

    static void writePrefs(const QVariantMap &prefs)
    {
        root->makeParent(OSKPaths::preferencesFile);
        ASSERT_TRUE(OSKPropertyList::writeFile(prefs, root->file(OSKPaths::preferencesFile), {false, 0644}));
    }
    static QString log() { return QString::fromUtf8(root->read(OSKPaths::logFile)); }
    static QList<Call> calls()
    {
        QList<Call> result;
        for (const QString &line :
             QString::fromUtf8(root->read(agentRecord)).split(u'\n', Qt::SkipEmptyParts)) {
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
    static bool workersDone()
    {
        return waitUntil([] { return controller->runningWorkers() == 0; }, 60000);
    }

    static inline TemporaryRoot *root = nullptr;
    static inline TLUserAgentController *controller = nullptr;
};

} // namespace

TEST_F(TLUserAgentControllerTest, ShowsKeepsOrRemovesTheStatusItemOnlyFor1And0)
{
    writePrefs({{QStringLiteral("Show In Menu Bar"), qint64(1)}});
    controller->getPrefs();
    QSystemTrayIcon *item = controller->statusItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->contextMenu(), controller->userAgentMenu());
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
    for (const Step &step : steps) {
        QVariantMap prefs;
        if (step.show.isValid())
            prefs.insert(QStringLiteral("Show In Menu Bar"), step.show);
        writePrefs(prefs);
        controller->getPrefs();
        EXPECT_EQ(controller->statusItem() != nullptr, step.present) << qPrintable(step.show.toString());
        if (step.same) {
            EXPECT_EQ(controller->statusItem(), item);
        }
        if (controller->statusItem())
            item = controller->statusItem();
    }
}

TEST_F(TLUserAgentControllerTest, AMissingFileLeavesTheStatusItemAndStopsTheUpdateTimer)
{
    writePrefs(
        {{QStringLiteral("Show In Menu Bar"), qint64(1)}, {QStringLiteral("Check Updates"), qint64(1)}});
    controller->getPrefs();
    ASSERT_NE(controller->statusItem(), nullptr);
    // The timer's first tick is a minute away: the reload itself checks nothing.
    EXPECT_TRUE(controller->isUpdateTimerRunning());
    EXPECT_FALSE(log().contains(QStringLiteral("Verification des mises a jour")));

    QFile::remove(root->file(OSKPaths::preferencesFile));
    controller->getPrefs();
    EXPECT_TRUE(log().contains(QStringLiteral("Le fichier de preferences n'existe pas ou est illisible...")));
    EXPECT_NE(controller->statusItem(), nullptr);
    EXPECT_FALSE(controller->isUpdateTimerRunning());
    EXPECT_FALSE(controller->completePrefs().has_value());
}

TEST_F(TLUserAgentControllerTest, TheMenuShowsTheDaemonCheckForASecondThenItsState)
{
    const QList<QAction *> actions = controller->userAgentMenu()->actions();
    QStringList texts;
    for (const QAction *action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Without the agent's bundle the keys show as they stand.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Vérif du démon"), QStringLiteral("-"),
                                  QStringLiteral("Ouvrir les prefs"), QStringLiteral("Check updates"),
                                  QStringLiteral("-"), QStringLiteral("Ouvrir la doc")}));
    EXPECT_FALSE(controller->daemonStatusItem()->isEnabled());

    QElapsedTimer opened;
    opened.start();
    controller->menuWillOpen();
    ASSERT_TRUE(waitUntil([] { return controller->isDaemonStatusSpinning(); }));
    EXPECT_EQ(controller->daemonStatusItem()->text(), QStringLiteral("Vérif du démon"));
    EXPECT_TRUE(controller->daemonStatusImageName().isEmpty());
    // No daemon runs in this root.
    ASSERT_TRUE(waitUntil([] { return !controller->isDaemonStatusSpinning(); }, 30000));
    EXPECT_GE(opened.elapsed(), TLUserAgentController::daemonCheckDelayMs - 20);
    EXPECT_EQ(controller->daemonStatusItem()->text(), QStringLiteral("Demon non lance"));
    EXPECT_EQ(controller->daemonStatusImageName(), QStringLiteral("Unavailable"));

    controller->menuDidClose();
    ASSERT_TRUE(waitUntil([] { return controller->daemonStatusImageName().isEmpty(); }));
    EXPECT_EQ(controller->daemonStatusItem()->text(), QStringLiteral("Vérif du démon"));
}

TEST_F(TLUserAgentControllerTest, OneObjectPerOccurrenceOnWorkerThreadsUntilTheReload)
{
    writePrefs({});
    controller->getPrefs();
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(3600);
    const QDateTime second = first.addDays(1);
    const QVariantMap parameters{{QStringLiteral("Label"), QStringLiteral("p")}};

    controller->anticipateEvent(
        request(TLNotificationNames::userAgentMustAnticipateEvent, first, parameters));
    ASSERT_TRUE(workersDone());
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, first, parameters));
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, second, parameters));
    ASSERT_TRUE(workersDone());

    QList<Call> recorded = calls();
    ASSERT_EQ(recorded.size(), 3);
    EXPECT_EQ(recorded[0].call, QStringLiteral("anticipate"));
    EXPECT_EQ(recorded[0].thread, TLUserAgentController::anticipateQueueLabel);
    QSet<QString> actObjects;
    for (const Call &call : recorded.mid(1)) {
        EXPECT_EQ(call.call, QStringLiteral("act"));
        EXPECT_EQ(call.thread, TLUserAgentController::actQueueLabel);
        actObjects.insert(call.object);
    }
    EXPECT_TRUE(actObjects.contains(recorded[0].object)) << "the warning's object acts";
    EXPECT_EQ(actObjects.size(), 2) << "another date, another object";
    EXPECT_EQ(log().count(QStringLiteral("Fin du thread Act")), 2);

    const auto before = controller->referencedEvents();
    ASSERT_EQ(before.size(), 2u);
    QFile::remove(root->file(agentRecord));
    controller->getPrefs();
    EXPECT_TRUE(controller->referencedEvents().empty());
    recorded = calls();
    ASSERT_EQ(recorded.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(recorded[i].call,
                  i < 2 ? QStringLiteral("stopAnticipation") : QStringLiteral("stopAction"));

    QFile::remove(root->file(agentRecord));
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, first, parameters));
    ASSERT_TRUE(workersDone());
    recorded = calls();
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_FALSE(actObjects.contains(recorded[0].object)) << "the reload dropped the old object";
}

TEST_F(TLUserAgentControllerTest, AWorkerLivesAsLongAsItsPlugInKeepsATimer)
{
    const QDateTime date = QDateTime::currentDateTimeUtc().addSecs(7200);
    controller->actEvent(
        request(TLNotificationNames::userAgentMustActEvent, date,
                {{QStringLiteral("Label"), QStringLiteral("t")}, {QStringLiteral("Timer Ms"), 3000}}));
    ASSERT_TRUE(waitUntil([] { return !calls().isEmpty(); }, 30000));
    EXPECT_EQ(controller->runningWorkers(), 1);
    EXPECT_FALSE(log().contains(QStringLiteral("Fin du thread Act")));
    ASSERT_TRUE(workersDone());
    const QList<Call> recorded = calls();
    ASSERT_EQ(recorded.size(), 2);
    EXPECT_EQ(recorded[1].call, QStringLiteral("timer"));
    EXPECT_EQ(recorded[1].thread, TLUserAgentController::actQueueLabel);
    EXPECT_TRUE(log().contains(QStringLiteral("Fin du thread Act")));
}

TEST_F(TLUserAgentControllerTest, ARequestForAMissingBundleIsLoggedAndDropped)
{
    const QString missing = root->path() + QStringLiteral("/Missing.tlplugin");
    const QDateTime date = QDateTime::currentDateTimeUtc();
    controller->actEvent(request(TLNotificationNames::userAgentMustActEvent, date, {}, missing));
    controller->anticipateEvent(
        request(TLNotificationNames::userAgentMustAnticipateEvent, date, {}, missing));
    ASSERT_TRUE(workersDone());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("Schedule introuvable (act): {"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Event introuvable (anticipate): {")));
    EXPECT_TRUE(text.contains(missing));
    EXPECT_EQ(text.count(QStringLiteral("Fin du thread Act")), 1);
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(TLUserAgentControllerTest, TheMessagePanelHasOnlyOKAndClosesWithIt)
{
    controller->userGuideMenu();
    BezelWindow *panel = controller->simpleBezel();
    ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->windowOpacity() == 1.0; }));
    EXPECT_EQ(panel->bezelType(), BezelWindowType::simple);
    EXPECT_TRUE(panel->mainLabel()->text().startsWith(QStringLiteral("User's Guide (")));
    EXPECT_TRUE(panel->mainLabel()->text().endsWith(QStringLiteral("/User's guide.pdf) not found")))
        << qPrintable(panel->mainLabel()->text());
    EXPECT_FALSE(panel->leftButton()->isVisibleTo(panel));
    EXPECT_FALSE(panel->redLabel()->isVisibleTo(panel));
    EXPECT_EQ(panel->rightButton()->text(), QStringLiteral("OK"));

    panel->rightButton()->click();
    EXPECT_TRUE(panel->isVisible()) << "the panel fades out before it closes";
    ASSERT_TRUE(waitUntil([&] { return !panel->isVisible(); }));
}

// Records the addresses that the agent hands to the desktop's URL handler.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

// The menu's "Check updates" against a local HTTPS update server that the application bundle names.
TEST_F(TLUserAgentControllerTest, TheMenusUpdateCheckShowsWhatTheServerAnswers)
{
    TestUpdateServer server;
    ASSERT_NE(server.port(), 0) << server.problem().toStdString();
    const QString infoPlist = OSKPaths::applicationBundle + QStringLiteral("/Contents/Info.plist");
    root->makeParent(infoPlist);
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantMap{{QStringLiteral("CFBundleShortVersionString"), QStringLiteral("3.1")},
                    {QStringLiteral("CFBundleVersion"), QStringLiteral("310")},
                    {TLUpdateChecker::updateHostKey, QStringLiteral("localhost")},
                    {TLUpdateChecker::updatePortKey, qint64(server.port())},
                    {TLUpdateChecker::updateCAFileKey, server.authorityFile()}},
        root->file(infoPlist), {}));
    OpenedAddresses opened;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    auto *updatePanel = new BezelWindowController(QStringLiteral(BEZEL_INTERFACE));
    updatePanel->window()->setBezelType(BezelWindowType::update);
    controller->setUpdateBezelController(updatePanel);

    const auto simplePanelSays = [](const QString &text) {
        BezelWindow *panel = controller->simpleBezel();
        const bool shown = waitUntil([&] { return panel->isVisible() && panel->windowOpacity() == 1.0; });
        const QString said = panel->mainLabel()->text();
        panel->rightButton()->click();
        return shown && said == text && waitUntil([&] { return !panel->isVisible(); });
    };
    server.answer(503, "");
    controller->checkUpdatesMenu();
    EXPECT_FALSE(controller->autoUpdatesChecking());
    ASSERT_TRUE(controller->waitForUpdateChecks(120000));
    EXPECT_TRUE(simplePanelSays(QStringLiteral("Acces au site impossible")));

    server.answer(200, R"({"Latest Version Number": 310, "Latest Version String": "3.1"})");
    controller->checkUpdatesMenu();
    ASSERT_TRUE(controller->waitForUpdateChecks(120000));
    EXPECT_TRUE(simplePanelSays(QStringLiteral("Version OK")));
    EXPECT_TRUE(controller->autoUpdatesChecking());

    server.answer(200, R"({"Latest Version Number": 320, "Latest Version String": "3.2",
                           "Latest Version Download URL": "https://tarnoly.example/release/3.2"})");
    BezelWindow *update = controller->updateBezel();
    for (const bool download : {false, true}) {
        controller->checkUpdatesMenu();
        ASSERT_TRUE(controller->waitForUpdateChecks(120000));
        ASSERT_TRUE(waitUntil([&] { return update->isVisible() && update->windowOpacity() == 1.0; }));
        EXPECT_EQ(update->mainLabel()->text(), QStringLiteral("Nouvelle version dispo 3.2"));
        EXPECT_EQ(update->leftButton()->text(), QStringLiteral("Pas encore"));
        EXPECT_EQ(update->rightButton()->text(), QStringLiteral("Télécharger maintenant"));
        (download ? update->rightButton() : update->leftButton())->click();
        ASSERT_TRUE(waitUntil([&] { return !update->isVisible(); }));
        EXPECT_EQ(opened.urls, download
                                   ? QList<QUrl>{QUrl(QStringLiteral("https://tarnoly.example/release/3.2"))}
                                   : QList<QUrl>{});
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(server.requests().size(), 4);
}

TEST_F(TLUserAgentControllerTest, TheIconAndTheStatusColourFollowTheDesktopsScheme)
{
    writePrefs({{QStringLiteral("Show In Menu Bar"), qint64(1)}});
    controller->getPrefs();
    ASSERT_NE(controller->statusItem(), nullptr);
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QApplication::setPalette(dark);
    ASSERT_TRUE(
        waitUntil([] { return controller->statusItemImageName() == QStringLiteral("Menu Icon White"); }));
    EXPECT_TRUE(controller->hasDarkTheme());
    EXPECT_EQ(controller->daemonStatusTextColor(), QColor(Qt::lightGray));

    QPalette light = original;
    light.setColor(QPalette::Window, QColor(240, 240, 240));
    QApplication::setPalette(light);
    ASSERT_TRUE(
        waitUntil([] { return controller->statusItemImageName() == QStringLiteral("Menu Icon Black"); }));
    EXPECT_EQ(controller->daemonStatusTextColor(), QColor(Qt::gray));
    QApplication::setPalette(original);
}

TEST_F(TLUserAgentControllerTest, AnAnsweringDaemonShowsAsRunning)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "the daemon's stand-in must run as root";
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("tarnolyd"));
    ASSERT_TRUE(QFile::link(QStringLiteral(PLUGIN_PEER), link));
    QProcess daemon;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), root->path());
    daemon.setProcessEnvironment(environment);
    daemon.start(link, {root->file(QStringLiteral("/daemon-requests.jsonl"))});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(waitUntil([] { return TLCommunicationCenter::sharedInstance().pingDaemon(); }, 30000));

    controller->menuWillOpen();
    ASSERT_TRUE(
        waitUntil([] { return controller->daemonStatusImageName() == QStringLiteral("Available"); }, 30000));
    EXPECT_EQ(controller->daemonStatusItem()->text(), QStringLiteral("Demon actif"));
    EXPECT_FALSE(controller->isDaemonStatusSpinning());
    controller->menuDidClose();
    daemon.kill();
    daemon.waitForFinished();
}

#include "TLUserAgentControllerTest.moc"
