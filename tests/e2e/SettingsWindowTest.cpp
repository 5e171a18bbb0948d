#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "PrivateDesktop.h"
#include "ScheduleEntry.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The settings application as a person meets it: the staged daemon as root, logind naming an ordinary
// user as the console user, a polkit authority that the test allows or refuses, and the window on a
// private display driven with xdotool. The application hands out where its controls are (and what they
// show) on SIGUSR1, so that clicks land on the controls a person would aim at.
namespace {

constexpr uid_t userUid = ChildProcess::nobody;
const QString polkit = u"org.freedesktop.PolicyKit1"_s;
const QString authorityPath = u"/org/freedesktop/PolicyKit1/Authority"_s;
const QString adminAction = u"com.tarnoly.system.privilege.admin"_s;
const QString hostExecutable = OSKPaths::hostExecutable;
const QString agentExecutable = OSKPaths::agentExecutable;
// Each look at the controls has the application write its map of them: not more often than this.
constexpr int controlsPollMs = 200;
const QStringList sixKeys = {u"Check Updates"_s,    u"Check Updates Frequency"_s,
                             u"Show In Menu Bar"_s, u"Enable Network Administration"_s,
                             u"Prefs Version"_s,    u"Schedule Array"_s};

struct Control
{
    int x = 0, y = 0, width = 0, height = 0;
    bool enabled = false, checked = false, focused = false;
    QString text;
};

QVariantMap sleepEntry(int hour)
{
    return ScheduleEntry::make(u"com.tarnoly.plugin.Sleep"_s, qint64(hour), qint64(0),
                               {{u"Needs Wake Up"_s, qint64(0)},
                                {u"Needs Startup"_s, qint64(0)},
                                {u"Alert"_s, qint64(0)},
                                {u"Delay before alert"_s, qint64(0)}},
                               {u"Active On Monday"_s, u"Active On Tuesday"_s, u"Active On Wednesday"_s});
}

class SettingsWindowTest : public testing::Test
{
protected:
    // Starts the settings application in the desktop and waits for its window.
    QProcess *startHost()
    {
        QProcessEnvironment environment;
        environment.insert(u"TARNOLY_ROOT"_s, system.root().path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemBus->address());
        environment.insert(u"TARNOLY_WIDGET_MAP"_s, mapPath());
        const QString paneSocket = TLCommunicationCenter::prefPaneSocketPathOfUser(userUid);
        QFile::remove(paneSocket);
        host = desktop->start(system.root().file(hostExecutable), {}, environment);
        // Once the pane has published itself the application answers requests for its map.
        if (!waitUntil([&] { return QFile::exists(paneSocket) || host->state() != QProcess::Running; },
                       60000) ||
            host->state() != QProcess::Running)
            return nullptr;
        if (!waitUntil([&] { return controls().contains(u"window:TarnolyWindow"_s); }, 60000, controlsPollMs))
            return nullptr;
        return host;
    }
    QString mapPath() const { return desktop->home() + u"/widgets.map"_s; }
    QHash<QString, Control> controls() const
    {
        QHash<QString, Control> result;
        if (!host || host->state() != QProcess::Running)
            return result;
        QFile::remove(mapPath());
        ::kill(pid_t(host->processId()), SIGUSR1);
        if (!waitUntil([&] { return QFile::exists(mapPath()); }, 10000))
            return result;
        QFile file(mapPath());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList fields = line.split(u'|');
            if (fields.size() < 9)
                continue;
            // The first widget of a name wins: the pane's own views come before the table's.
            if (!result.contains(fields[0]))
                result.insert(fields[0],
                              {fields[1].toInt(), fields[2].toInt(), fields[3].toInt(), fields[4].toInt(),
                               fields[5] == u"1"_s, fields[6] == u"1"_s, fields[7] == u"1"_s, fields[8]});
        }
        return result;
    }
    Control control(const QString &name) const { return controls().value(name); }
    bool waitForControl(const QString &name, const std::function<bool(const Control &)> &state,
                        int timeoutMs = 60000) const
    {
        return waitUntil(
            [&] {
                const QHash<QString, Control> all = controls();
                return all.contains(name) && state(all.value(name));
            },
            timeoutMs, controlsPollMs);
    }
    // A click in the middle of the control, as a person makes it; on the box itself for a check box,
    // whose row is wider than what takes clicks.
    bool click(const QString &name, bool onTheBox = false) const
    {
        const Control target = control(name);
        if (target.width == 0)
            return false;
        const int x = target.x + (onTheBox ? std::min(8, target.width / 2) : target.width / 2);
        desktop->run(u"xdotool"_s, {u"mousemove"_s, QString::number(x),
                                    QString::number(target.y + target.height / 2), u"click"_s, u"1"_s});
        return true;
    }
    QVariantMap preferences() const
    {
        return OSKPropertyList::readDictionary(system.root().file(OSKPaths::preferencesFile))
            .value_or(QVariantMap());
    }
    int polkitChecks() const { return systemBus->mockLog(polkit).count("CheckAuthorization"); }
    // The system bus with logind naming the user at the screen and polkit allowing the padlock, and the
    // user's desktop; a window manager on it when the test closes windows as a person does.
    void startServices(bool withWindowManager)
    {
        ASSERT_TRUE(system.isValid());
        systemBus = std::make_unique<PrivateDBus>(PrivateDBus::Role::SystemBus);
        ASSERT_TRUE(systemBus->isValid());
        ASSERT_TRUE(LogindStandIn::startWithConsoleUser(*systemBus, userUid, u"nobody"_s));
        ASSERT_TRUE(systemBus->startTemplate(u"polkitd"_s, polkit));
        ASSERT_EQ(
            systemBus->callMock(polkit, authorityPath, u"SetAllowed"_s, {QStringList{adminAction}}).type(),
            QDBusMessage::ReplyMessage);
        desktop = std::make_unique<PrivateDesktop>(userUid);
        ASSERT_TRUE(system.root().makeRuntimeFolder(userUid));
        ASSERT_TRUE(desktop->isValid()) << qPrintable(desktop->error());
        if (!withWindowManager)
            return;
        // openbox runs its start-up command once it manages the screen.
        const QString ready = desktop->home() + u"/openbox-ready"_s;
        desktop->start(u"openbox"_s, {u"--sm-disable"_s, u"--startup"_s, u"touch "_s + ready});
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }, 60000)) << "openbox did not start";
    }
    void key(const QString &keys) const
    {
        desktop->run(u"xdotool"_s, {u"key"_s, u"--clearmodifiers"_s, keys});
    }
    // Once the window manager has placed the window and given it the focus, where it stays: clicks aimed
    // from the map before then could land where the window no longer is.
    bool waitForActiveWindow() const
    {
        return waitForControl(u"window:TarnolyWindow"_s, [](const Control &c) { return c.focused; });
    }
    // Closes the settings window as a person does: the window manager's Alt+F4 on the active window.
    bool closeWindow() const
    {
        if (!waitForActiveWindow())
            return false;
        key(u"alt+F4"_s);
        return true;
    }

    StagedSystem system;
    std::unique_ptr<PrivateDBus> systemBus;
    std::unique_ptr<PrivateDesktop> desktop;
    QProcess *host = nullptr;
};

} // namespace

TEST_F(SettingsWindowTest, UnlocksAddsAnEntryAppliesThroughTheDaemonAndKeepsEditsWhenItIsStopped)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root and the settings application as another user: needs root";
    ASSERT_NO_FATAL_FAILURE(startServices(false));

    // Values a careless writer left: a frequency past the menu, "2" for a check box, a key nobody owns.
    const QVariantMap written{{u"Check Updates"_s, qint64(2)},
                              {u"Check Updates Frequency"_s, qint64(5)},
                              {u"Show In Menu Bar"_s, qint64(2)},
                              {u"Left Behind"_s, u"stale"_s},
                              {u"Schedule Array"_s, QVariantList{sleepEntry(23)}}};
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    ASSERT_TRUE(
        OSKPropertyList::writeFile(written, system.root().file(OSKPaths::preferencesFile), {false, 0644}));
    QProcess *daemon = system.startDaemon();
    const QString daemonSocket = TLCommunicationCenter::daemonSocketPath();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(daemonSocket); }, 60000)) << qPrintable(system.log());

    ASSERT_TRUE(startHost()) << qPrintable(system.log());
    QFile comm(u"/proc/%1/comm"_s.arg(host->processId()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(comm.readAll().trimmed(), "Tarnoly");

    // The file as the controls read it, locked.
    QHash<QString, Control> shown = controls();
    EXPECT_EQ(shown.value(u"popUpUpdate"_s).text, u"Daily"_s);
    EXPECT_FALSE(shown.value(u"menuCheck"_s).checked);
    EXPECT_TRUE(shown.value(u"checkUpdateAtStartup"_s).checked);
    EXPECT_FALSE(shown.contains(u"networkAdminCheck"_s));
    for (const QString &name : {u"addButton"_s, u"menuCheck"_s, u"checkUpdateAtStartup"_s, u"popUpUpdate"_s,
                                u"applyButton"_s, u"revertButton"_s})
        EXPECT_FALSE(shown.value(name).enabled) << qPrintable(name);
    EXPECT_FALSE(shown.value(u"authButton"_s).checked);
    ASSERT_TRUE(
        waitForControl(u"statusDaemon"_s, [](const Control &c) { return c.text == u"Daemon running"_s; }));
    EXPECT_EQ(control(u"statusDaemonImageView"_s).text, u"/Available"_s);
    EXPECT_EQ(control(u"statusUserAgent"_s).text, u"User Agent not running"_s);

    // The agent's line follows the agent starting and stopping.
    QProcessEnvironment agentEnvironment;
    agentEnvironment.insert(u"TARNOLY_ROOT"_s, system.root().path());
    agentEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess *agent = desktop->start(system.root().file(agentExecutable), {}, agentEnvironment);
    EXPECT_TRUE(waitForControl(
        u"statusUserAgent"_s, [](const Control &c) { return c.text == u"User Agent running"_s; }, 90000));
    ::kill(pid_t(agent->processId()), SIGKILL);
    EXPECT_TRUE(waitForControl(
        u"statusUserAgent"_s, [](const Control &c) { return c.text == u"User Agent not running"_s; }, 90000));

    // Unlock: polkit allows.
    const int checksBefore = polkitChecks();
    ASSERT_TRUE(click(u"authButton"_s));
    ASSERT_TRUE(waitForControl(u"authButton"_s, [](const Control &c) { return c.checked; }));
    EXPECT_GT(polkitChecks(), checksBefore);
    shown = controls();
    for (const QString &name : {u"addButton"_s, u"menuCheck"_s, u"checkUpdateAtStartup"_s, u"popUpUpdate"_s})
        EXPECT_TRUE(shown.value(name).enabled) << qPrintable(name);
    EXPECT_FALSE(shown.value(u"applyButton"_s).enabled);

    // Add an entry through the sheet, then Apply.
    ASSERT_TRUE(click(u"addButton"_s));
    ASSERT_TRUE(waitForControl(u"saveButton"_s, [](const Control &c) { return c.enabled; }));
    ASSERT_TRUE(click(u"saveButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !controls().contains(u"saveButton"_s); }, 30000, controlsPollMs));
    ASSERT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return c.enabled; }));
    EXPECT_TRUE(control(u"revertButton"_s).enabled);
    ASSERT_TRUE(click(u"applyButton"_s));
    ASSERT_TRUE(
        waitUntil([&] { return preferences().value(u"Schedule Array"_s).toList().size() == 2; }, 30000))
        << qPrintable(system.log());
    QVariantMap saved = preferences();
    QStringList keys = saved.keys();
    keys.sort();
    QStringList expectedKeys = sixKeys;
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);
    EXPECT_EQ(saved.value(u"Check Updates Frequency"_s).toLongLong(), 0);
    EXPECT_EQ(saved.value(u"Show In Menu Bar"_s).toLongLong(), 0);
    EXPECT_EQ(saved.value(u"Check Updates"_s).toLongLong(), 1);
    EXPECT_EQ(saved.value(u"Enable Network Administration"_s).toLongLong(), 0);
    EXPECT_EQ(saved.value(u"Schedule Array"_s).toList().first().toMap().value(u"Action Hour"_s).toLongLong(),
              23);
    EXPECT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return !c.enabled; }));
    EXPECT_FALSE(control(u"revertButton"_s).enabled);

    // With the daemon stopped, Apply changes nothing and leaves the edits to apply later.
    ::kill(pid_t(daemon->processId()), SIGKILL);
    ASSERT_TRUE(daemon->waitForFinished(30000));
    ASSERT_TRUE(waitForControl(u"statusDaemon"_s,
                               [](const Control &c) { return c.text == u"Daemon not running"_s; }));
    const QByteArray before = system.root().read(OSKPaths::preferencesFile);
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return c.enabled; }));
    ASSERT_TRUE(click(u"applyButton"_s));
    // Told why, with the edits kept to apply later.
    ASSERT_TRUE(waitForControl(u"window:saveRefusedAlert"_s,
                               [](const Control &c) { return c.text == u"The settings were not saved"_s; }));
    ASSERT_TRUE(click(u"saveRefusedOK"_s));
    ASSERT_TRUE(
        waitUntil([&] { return !controls().contains(u"window:saveRefusedAlert"_s); }, 30000, controlsPollMs));
    EXPECT_TRUE(control(u"menuCheck"_s).checked);
    EXPECT_TRUE(control(u"applyButton"_s).enabled);
    EXPECT_TRUE(control(u"revertButton"_s).enabled);
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), before);

    // Back with the daemon, reverted: ended by a signal, which cannot ask, the window writes nothing.
    system.startDaemon();
    ASSERT_TRUE(
        waitForControl(u"statusDaemon"_s, [](const Control &c) { return c.text == u"Daemon running"_s; }));
    ASSERT_TRUE(click(u"revertButton"_s));
    ASSERT_TRUE(waitForControl(u"revertButton"_s, [](const Control &c) { return !c.enabled; }));
    EXPECT_FALSE(control(u"menuCheck"_s).checked);
    ::kill(pid_t(host->processId()), SIGTERM);
    ASSERT_TRUE(host->waitForFinished(60000));
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), before);
    EXPECT_EQ(preferences().value(u"Schedule Array"_s).toList().size(), 2);

    // The padlock stays open for the next run, without polkit being asked, even when it would refuse.
    ASSERT_EQ(systemBus->callMock(polkit, authorityPath, u"SetAllowed"_s, {QStringList()}).type(),
              QDBusMessage::ReplyMessage);
    const int checksAfterUnlock = polkitChecks();
    ASSERT_TRUE(startHost());
    EXPECT_TRUE(control(u"authButton"_s).checked);
    // A second launch hands over to the first and ends.
    QProcessEnvironment environment;
    environment.insert(u"TARNOLY_ROOT"_s, system.root().path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess *second = desktop->start(system.root().file(hostExecutable), {}, environment);
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(host->state(), QProcess::Running);
    EXPECT_TRUE(control(u"addButton"_s).enabled);
    EXPECT_EQ(polkitChecks(), checksAfterUnlock);

    // Someone else at the screen and polkit refusing: the daemon turns the save down, the user is told,
    // and the edits stay to apply.
    ASSERT_TRUE(LogindStandIn::addSession(*systemBus, u"c2"_s, 1, u"daemon"_s));
    const QByteArray beforeRefusal = system.root().read(OSKPaths::preferencesFile);
    const bool menuWas = control(u"menuCheck"_s).checked;
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return c.enabled; }));
    ASSERT_TRUE(click(u"applyButton"_s));
    ASSERT_TRUE(waitForControl(u"window:saveRefusedAlert"_s, [](const Control &c) {
        return c.text == u"The settings were not saved"_s;
    })) << qPrintable(system.log());
    EXPECT_TRUE(system.log().contains(u"Requete DaemonMustReloadPrefs refusee (uid: 65534)"_s));
    ASSERT_TRUE(click(u"saveRefusedOK"_s));
    ASSERT_TRUE(
        waitUntil([&] { return !controls().contains(u"window:saveRefusedAlert"_s); }, 30000, controlsPollMs));
    EXPECT_TRUE(control(u"applyButton"_s).enabled);
    EXPECT_NE(control(u"menuCheck"_s).checked, menuWas);
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), beforeRefusal);
    ASSERT_TRUE(click(u"revertButton"_s));
    ASSERT_TRUE(waitForControl(u"revertButton"_s, [](const Control &c) { return !c.enabled; }));

    // Closed again, it asks polkit next time, which now refuses: the padlock stays closed, and says why.
    ASSERT_TRUE(click(u"authButton"_s));
    ASSERT_TRUE(waitForControl(u"authButton"_s, [](const Control &c) { return !c.checked; }));
    ASSERT_TRUE(click(u"authButton"_s));
    ASSERT_TRUE(waitUntil([&] { return polkitChecks() > checksAfterUnlock; }, 60000));
    ASSERT_TRUE(waitForControl(u"lockDescLabel"_s, [](const Control &c) {
        return c.text.startsWith(u"Changes were not allowed: the authorization was refused"_s);
    }));
    EXPECT_FALSE(control(u"authButton"_s).checked);
    EXPECT_FALSE(control(u"addButton"_s).enabled);
}

// The window saves only what the user chose: a first run closed untouched writes nothing, the entry
// sheet's warning row and a fresh quit-applications entry are what they say, closing with changes asks
// and each answer does what it says, a file changed elsewhere is not overwritten, and a save the daemon
// cannot take keeps the window open with the reason.
TEST_F(SettingsWindowTest, ClosingSavesOnlyWhatTheUserChoseAndTheSheetWritesTheWarning)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root and the settings application as another user: needs root";
    ASSERT_NO_FATAL_FAILURE(startServices(true));
    // A first run: the daemon makes its defaults, without a schedule.
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    QProcess *daemon = system.startDaemon();
    ASSERT_TRUE(system.waitForLog(u"No scheduled event"_s, 60000)) << qPrintable(system.log());
    const QByteArray defaults = system.root().read(OSKPaths::preferencesFile);
    ASSERT_FALSE(defaults.isEmpty());

    const auto closed = [&] {
        return host->waitForFinished(30000);
    };
    const auto alertShown = [&](const QString &name) {
        return waitUntil([&] { return controls().contains(u"window:"_s + name); }, 30000, controlsPollMs);
    };
    const auto alertGone = [&](const QString &name) {
        return waitUntil([&] { return !controls().contains(u"window:"_s + name); }, 30000, controlsPollMs);
    };

    // The proposals shown as such; closed untouched, even unlocked, nothing is written or asked.
    ASSERT_TRUE(startHost()) << qPrintable(system.log());
    ASSERT_TRUE(waitForActiveWindow());
    EXPECT_EQ(control(u"proposalLabel"_s).text,
              u"Suggested schedule: nothing is saved until you click Apply."_s);
    ASSERT_TRUE(click(u"authButton"_s));
    ASSERT_TRUE(waitForControl(u"authButton"_s, [](const Control &c) { return c.checked; }));
    EXPECT_TRUE(control(u"applyButton"_s).enabled);
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(closed());
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), defaults);

    // A quit-applications entry elsewhere in the list; Add with that action starts empty, and the warning
    // row writes its two keys.
    const QVariantMap haltwise = ScheduleEntry::make(
        u"com.tarnoly.plugin.Haltwise"_s, qint64(12), qint64(0),
        {{u"Applications to quit"_s,
          QVariantList{QVariantMap{{u"Application name"_s, u"xterm"_s}, {u"Kill"_s, qint64(1)}}}}});
    ASSERT_TRUE(
        OSKPropertyList::writeFile(QVariantMap{{u"Show In Menu Bar"_s, qint64(1)},
                                               {u"Schedule Array"_s, QVariantList{haltwise, sleepEntry(23)}}},
                                   system.root().file(OSKPaths::preferencesFile), {false, 0644}));
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(waitForActiveWindow());
    ASSERT_TRUE(click(u"addButton"_s));
    ASSERT_TRUE(waitForControl(u"saveButton"_s, [](const Control &c) { return c.enabled; }));
    EXPECT_FALSE(control(u"alertEdit"_s).checked);
    EXPECT_FALSE(control(u"alertDelayEdit"_s).enabled);
    // The last item of the action menu is the quit-applications action.
    ASSERT_TRUE(click(u"popUpType"_s));
    key(u"End"_s);
    key(u"Return"_s);
    ASSERT_TRUE(
        waitForControl(u"popUpType"_s, [](const Control &c) { return c.text == u"Quit applications"_s; }));
    ASSERT_TRUE(waitForControl(u"appsView"_s, [](const Control &c) { return c.text == u"0"_s; }));
    ASSERT_TRUE(click(u"alertEdit"_s, true));
    ASSERT_TRUE(waitForControl(u"alertDelayEdit"_s, [](const Control &c) { return c.enabled; }));
    ASSERT_TRUE(click(u"alertDelayEdit"_s));
    key(u"ctrl+a"_s);
    desktop->run(u"xdotool"_s, {u"type"_s, u"12"_s});
    ASSERT_TRUE(
        waitForControl(u"alertDelayEdit"_s, [](const Control &c) { return c.text.startsWith(u"12 "_s); }));
    ASSERT_TRUE(click(u"saveButton"_s));
    ASSERT_TRUE(waitUntil([&] { return !controls().contains(u"saveButton"_s); }, 30000, controlsPollMs));
    ASSERT_TRUE(click(u"applyButton"_s));
    ASSERT_TRUE(
        waitUntil([&] { return preferences().value(u"Schedule Array"_s).toList().size() == 3; }, 30000))
        << qPrintable(system.log());
    const QVariantMap added = preferences().value(u"Schedule Array"_s).toList().last().toMap();
    EXPECT_EQ(added.value(u"Action Type"_s).toString(), u"com.tarnoly.plugin.Haltwise"_s);
    const QVariantMap parameters = added.value(u"Action Parameters"_s).toMap();
    EXPECT_EQ(parameters.value(u"Applications to quit"_s).toList(), QVariantList());
    EXPECT_EQ(parameters.value(u"Alert"_s).toLongLong(), 1);
    EXPECT_EQ(parameters.value(u"Delay before alert"_s).toLongLong(), 720);
    ASSERT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return !c.enabled; }));

    // With a change: Cancel keeps the window and the change, Apply saves and closes.
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(alertShown(u"unappliedChangesAlert"_s));
    ASSERT_TRUE(click(u"unappliedCancel"_s));
    ASSERT_TRUE(alertGone(u"unappliedChangesAlert"_s));
    EXPECT_FALSE(control(u"menuCheck"_s).checked);
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(alertShown(u"unappliedChangesAlert"_s));
    ASSERT_TRUE(click(u"unappliedApply"_s));
    ASSERT_TRUE(closed());
    EXPECT_EQ(preferences().value(u"Show In Menu Bar"_s).toLongLong(), 0);

    // Don't Apply closes and writes nothing.
    QByteArray saved = system.root().read(OSKPaths::preferencesFile);
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(waitForActiveWindow());
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(alertShown(u"unappliedChangesAlert"_s));
    ASSERT_TRUE(click(u"unappliedDiscard"_s));
    ASSERT_TRUE(closed());
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), saved);

    // Changed elsewhere meanwhile: asked, and Reload shows the other schedule instead of overwriting it.
    ASSERT_TRUE(startHost());
    ASSERT_TRUE(waitForActiveWindow());
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantMap{{u"Show In Menu Bar"_s, qint64(1)}, {u"Schedule Array"_s, QVariantList{sleepEntry(22)}}},
        system.root().file(OSKPaths::preferencesFile), {false, 0644}));
    saved = system.root().read(OSKPaths::preferencesFile);
    ASSERT_TRUE(click(u"applyButton"_s));
    ASSERT_TRUE(alertShown(u"outsideChangeAlert"_s));
    ASSERT_TRUE(click(u"outsideReload"_s));
    ASSERT_TRUE(alertGone(u"outsideChangeAlert"_s));
    ASSERT_TRUE(waitForControl(u"menuCheck"_s, [](const Control &c) { return c.checked; }));
    EXPECT_EQ(control(u"tableView"_s).text, u"1"_s);
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), saved);

    // The daemon stopped: Apply on closing cannot save, the window says so and stays open.
    ::kill(pid_t(daemon->processId()), SIGKILL);
    ASSERT_TRUE(daemon->waitForFinished(30000));
    ASSERT_TRUE(click(u"menuCheck"_s, true));
    ASSERT_TRUE(closeWindow());
    ASSERT_TRUE(alertShown(u"unappliedChangesAlert"_s));
    ASSERT_TRUE(click(u"unappliedApply"_s));
    ASSERT_TRUE(waitForControl(u"window:saveRefusedAlert"_s,
                               [](const Control &c) { return c.text == u"The settings were not saved"_s; }));
    ASSERT_TRUE(click(u"saveRefusedOK"_s));
    ASSERT_TRUE(alertGone(u"saveRefusedAlert"_s));
    EXPECT_EQ(host->state(), QProcess::Running);
    EXPECT_TRUE(controls().contains(u"window:TarnolyWindow"_s));
    EXPECT_FALSE(control(u"menuCheck"_s).checked);
    EXPECT_EQ(system.root().read(OSKPaths::preferencesFile), saved);
}

// The window driven with the keyboard alone: Tab reaches the padlock and walks every control without
// getting stuck in the table, the arrows choose a row, Delete deletes it, Enter edits it, and the buttons'
// mnemonics add an entry and apply.
TEST_F(SettingsWindowTest, TheKeyboardAloneUnlocksEditsAndApplies)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root and the settings application as another user: needs root";
    ASSERT_NO_FATAL_FAILURE(startServices(true));
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    ASSERT_TRUE(OSKPropertyList::writeFile(
        QVariantMap{{u"Check Updates"_s, qint64(1)},
                    {u"Schedule Array"_s, QVariantList{sleepEntry(21), sleepEntry(22), sleepEntry(23)}}},
        system.root().file(OSKPaths::preferencesFile), {false, 0644}));
    system.startDaemon();
    const QString daemonSocket = system.root().file(OSKPaths::socketFolder) + u"/tarnolyd"_s;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(daemonSocket); }, 60000)) << qPrintable(system.log());
    ASSERT_TRUE(startHost()) << qPrintable(system.log());
    ASSERT_TRUE(waitForActiveWindow());

    const auto focused = [&] {
        const QHash<QString, Control> all = controls();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.value().focused && !it.key().startsWith(u"window:"_s))
                return it.key();
        }
        return QString();
    };
    // The keys reach the window after xdotool returns: the focus is read once it has moved.
    const auto moveFocus = [&](const QString &keys) {
        const QString before = focused();
        key(keys);
        QString now;
        waitUntil(
            [&] {
                now = focused();
                return !now.isEmpty() && now != before;
            },
            30000, controlsPollMs);
        return now;
    };
    // Locked, Tab still reaches the padlock; Space opens it.
    for (int i = 0; i < 12 && focused() != u"authButton"_s; ++i)
        moveFocus(u"Tab"_s);
    ASSERT_EQ(focused(), u"authButton"_s);
    key(u"space"_s);
    ASSERT_TRUE(waitForControl(u"authButton"_s, [](const Control &c) { return c.checked; }));

    // Unlocked, Tab goes round every enabled control in reading order.
    QStringList visited;
    for (int i = 0; i < 8; ++i)
        visited << moveFocus(u"Tab"_s);
    EXPECT_EQ(visited, (QStringList{u"aboutButton"_s, u"checkUpdateAtStartup"_s, u"popUpUpdate"_s,
                                    u"checkUpdatesButton"_s, u"menuCheck"_s, u"tableView"_s, u"addButton"_s,
                                    u"authButton"_s}));

    // Back in the table: a row chosen with the arrows and deleted with Delete, then one edited with Enter.
    EXPECT_EQ(moveFocus(u"shift+Tab"_s), u"addButton"_s);
    ASSERT_EQ(moveFocus(u"shift+Tab"_s), u"tableView"_s);
    key(u"Down"_s);
    ASSERT_TRUE(waitForControl(u"deleteButton"_s, [](const Control &c) { return c.enabled; }));
    key(u"Delete"_s);
    ASSERT_TRUE(waitForControl(u"tableView"_s, [](const Control &c) { return c.text == u"2"_s; }));
    key(u"Up"_s);
    ASSERT_TRUE(waitForControl(u"editButton"_s, [](const Control &c) { return c.enabled; }));
    key(u"Return"_s);
    ASSERT_TRUE(waitForControl(u"saveButton"_s, [](const Control &c) { return c.enabled; }));
    key(u"Escape"_s);
    ASSERT_TRUE(waitUntil([&] { return !controls().contains(u"saveButton"_s); }, 30000, controlsPollMs));

    // Alt+A adds through the sheet, confirmed with Enter; Alt+P applies.
    key(u"alt+a"_s);
    ASSERT_TRUE(waitForControl(u"saveButton"_s, [](const Control &c) { return c.enabled; }));
    key(u"Return"_s);
    ASSERT_TRUE(waitForControl(u"tableView"_s, [](const Control &c) { return c.text == u"3"_s; }));
    ASSERT_TRUE(waitForControl(u"applyButton"_s, [](const Control &c) { return c.enabled; }));
    key(u"alt+p"_s);
    ASSERT_TRUE(
        waitUntil([&] { return preferences().value(u"Schedule Array"_s).toList().size() == 3; }, 30000))
        << qPrintable(system.log());
    // Two of the three entries are left, the added one after them.
    QList<qint64> hours;
    for (const QVariant &entry : preferences().value(u"Schedule Array"_s).toList())
        hours << entry.toMap().value(u"Action Hour"_s).toLongLong();
    ASSERT_EQ(hours.size(), 3);
    EXPECT_EQ(QSet<qint64>(hours.cbegin(), hours.cbegin() + 2).size(), 2);
    EXPECT_TRUE(QSet<qint64>({21, 22, 23}).contains(QSet<qint64>(hours.cbegin(), hours.cbegin() + 2)));
}
