#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "PrivateDesktop.h"
#include "ScheduleEntry.h"
#include "StagedPlugIns.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The whole road of a warned occurrence: the staged daemon as root, the agent as an ordinary user whom
// logind names as the console user, dunst showing the warnings on a private display. Two probe plug-ins
// record what their agent sides do; "kept" is warned and acted, "cancelled" is cancelled through dunst.
namespace {

constexpr uid_t agentUid = ChildProcess::nobody;
const QString agentRecord = u"/var/lib/tarnoly-probe/agent.log"_s;
const QString daemonRecord = u"/var/lib/tarnoly-probe/daemon.log"_s;
const QString agentExecutable = OSKPaths::agentExecutable;
const QString actQueue = u"-[TLUserAgentController actEvent:]"_s;
const QString anticipateQueue = u"-[TLUserAgentController anticipateEvent:]"_s;

QVariantMap entry(const QString &plugIn, const QString &label, const QDateTime &at, int delay)
{
    return ScheduleEntry::at(
        u"com.tarnoly.test.AgentProbe"_s + plugIn, at,
        {{u"Label"_s, label}, {u"Alert"_s, qint64(1)}, {u"Delay before alert"_s, qint64(delay)}});
}

struct Call
{
    QString call, label, object, thread;
};

class AgentWarningTest : public testing::Test
{
protected:
    QList<Call> calls() const
    {
        QList<Call> result;
        for (const QString &line :
             QString::fromUtf8(system.root().read(agentRecord)).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u' ');
            if (parts.size() >= 4)
                result.append({parts[0], parts[1], parts[2], parts.mid(3).join(u' ')});
        }
        return result;
    }
    std::optional<Call> findCall(const QString &call, const QString &label) const
    {
        for (const Call &c : calls())
            if (c.call == call && c.label == label)
                return c;
        return std::nullopt;
    }
    QString agentLog() const { return system.log(); }
    ChildResult poster(const QStringList &arguments, uid_t uid = 0) const
    {
        QProcessEnvironment environment = system.environment();
        return uid == 0 ? ChildProcess::run(QStringLiteral(SCHEDULE_POSTER), arguments, environment)
                        : ChildProcess::runAs(uid, QStringLiteral(SCHEDULE_POSTER), arguments, environment);
    }

    StagedSystem system;
};

} // namespace

TEST_F(AgentWarningTest, WarnsOnDunstActsWithTheSameObjectAndCancelsThroughTheButton)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root and the agent as another user: needs root";
    ASSERT_TRUE(system.isValid());
    const QString plugIns = system.root().file(OSKPaths::plugInsFolder);
    ASSERT_TRUE(
        StagedPlugIns::add(system.root(), {QStringLiteral(AGENT_PROBES_DIR "/AgentProbeAlpha.tlplugin"),
                                           QStringLiteral(AGENT_PROBES_DIR "/AgentProbeBeta.tlplugin")}));
    const QString recordFolder = system.root().file(u"/var/lib/tarnoly-probe"_s);
    ASSERT_TRUE(QDir().mkpath(recordFolder));
    ::chmod(recordFolder.toLocal8Bit().constData(), 0777);

    PrivateDBus systemBus(PrivateDBus::Role::SystemBus);
    ASSERT_TRUE(systemBus.isValid());
    ASSERT_TRUE(LogindStandIn::startWithConsoleUser(systemBus, agentUid, u"nobody"_s));
    PrivateDesktop desktop(agentUid);
    ASSERT_TRUE(system.root().makeRuntimeFolder(agentUid));
    ASSERT_TRUE(desktop.isValid()) << qPrintable(desktop.error());

    const QVariantMap emptyPrefs{{u"Show In Menu Bar"_s, qint64(0)},
                                 {u"Check Updates"_s, qint64(0)},
                                 {u"Schedule Array"_s, QVariantList{}}};
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    ASSERT_TRUE(
        OSKPropertyList::writeFile(emptyPrefs, system.root().file(OSKPaths::preferencesFile), {false, 0644}));

    system.startDaemon();
    ASSERT_TRUE(system.waitForLog(u"No scheduled event"_s, 60000)) << qPrintable(agentLog());
    QProcessEnvironment agentEnvironment;
    agentEnvironment.insert(u"TARNOLY_ROOT"_s, system.root().path());
    agentEnvironment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    QProcess *agent = desktop.start(system.root().file(agentExecutable), {}, agentEnvironment);
    ASSERT_EQ(agent->state(), QProcess::Running);
    const QString agentSocket = TLCommunicationCenter::agentSocketPathOfUser(agentUid);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(agentSocket); }, 60000));
    QFile comm(u"/proc/%1/comm"_s.arg(agent->processId()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(comm.readAll().trimmed(), "Tarnoly Agent");
    EXPECT_EQ(QFileInfo(u"/proc/%1/exe"_s.arg(agent->processId())).symLinkTarget(),
              QFileInfo(system.root().file(agentExecutable)).canonicalFilePath());

    // One minute for both warnings: "cancelled" warns 55 s ahead, "kept" 30 s ahead. It is chosen once
    // the agent listens, so start-up is not part of it; beyond the longer lead, 20 s cover the daemon
    // reading the posted schedule and arming its tick, well under a second unless the sanitizers run on
    // a loaded 2-core machine. "cancelled" comes first in the list, so that it would be named next if it
    // came back.
    constexpr int longerLeadSecs = 55;
    constexpr int applyMarginSecs = 20;
    const QDateTime minute = ScheduleEntry::firstMinuteAfter(longerLeadSecs + applyMarginSecs);
    const QVariantMap prefs{
        {u"Show In Menu Bar"_s, qint64(0)},
        {u"Check Updates"_s, qint64(0)},
        {u"Schedule Array"_s, QVariantList{entry(u"Beta"_s, u"cancelled"_s, minute, longerLeadSecs),
                                           entry(u"Alpha"_s, u"kept"_s, minute, 30)}}};
    const QString prefsFile = system.root().path() + u"/sent-prefs.plist"_s;
    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, prefsFile, {false, 0644}));
    ASSERT_EQ(poster({u"post-prefs"_s, prefsFile}).exitCode, 0);
    ASSERT_TRUE(system.waitForLog(u"Next event: com.tarnoly.test.AgentProbeBeta"_s, 60000))
        << qPrintable(agentLog());

    // The first warning, alone on the screen, is cancelled through its button.
    ASSERT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 1; }, 150000, 100))
        << qPrintable(agentLog());
    ASSERT_TRUE(waitUntil([&] { return !desktop.shownNotifications().isEmpty(); }, 30000));
    EXPECT_TRUE(desktop.shownNotifications().first().contains(u"|Probe Beta|"_s))
        << qPrintable(desktop.shownNotifications().join(u'\n'));
    desktop.run(u"dunstctl"_s, {u"action"_s, u"0"_s});
    ASSERT_TRUE(waitUntil([&] { return findCall(u"cancel"_s, u"cancelled"_s).has_value(); }, 60000));
    ASSERT_TRUE(system.waitForLog(u"Removing event com.tarnoly.test.AgentProbeBeta"_s, 60000))
        << qPrintable(agentLog());
    // A rebuild does not bring it back: the next event is the other entry's, at the same minute.
    const int nextLines = agentLog().count(u"Next event: "_s);
    ASSERT_EQ(poster({u"reload"_s}).exitCode, 0);
    ASSERT_TRUE(system.waitForLog(u"Next event: "_s, 30000, nextLines + 1));
    const QString afterRebuild = agentLog().mid(agentLog().lastIndexOf(u"Next event: "_s));
    EXPECT_TRUE(afterRebuild.startsWith(u"Next event: com.tarnoly.test.AgentProbeAlpha"_s))
        << qPrintable(afterRebuild);

    // The second warning shows between 30 and 1 s before the date, with the name, date and time.
    const auto alphaWarning = [&] {
        const QStringList all = desktop.shownNotifications();
        for (const QString &line : all)
            if (line.contains(u"|Probe Alpha|"_s))
                return line;
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !alphaWarning().isEmpty(); }, 120000)) << qPrintable(agentLog());
    const qint64 ahead = QDateTime::currentDateTime().msecsTo(minute);
    EXPECT_LE(ahead, 30000 + 1000);
    EXPECT_GE(ahead, 1000);
    const QStringList shown = alphaWarning().split(u'|');
    ASSERT_GE(shown.size(), 3);
    EXPECT_EQ(shown[1], u"Probe Alpha"_s);
    EXPECT_TRUE(shown[2].contains(minute.toString(u"HH:mm"_s))) << qPrintable(shown[2]);
    EXPECT_TRUE(shown[2].contains(QString::number(minute.date().year()))) << qPrintable(shown[2]);
    EXPECT_EQ(desktop.displayedNotifications(), 1);

    // At the date the agent acts, on a worker thread, with the object that warned.
    ASSERT_TRUE(waitUntil([&] { return findCall(u"act"_s, u"kept"_s).has_value(); }, 120000))
        << qPrintable(agentLog());
    const Call warned = *findCall(u"anticipate"_s, u"kept"_s);
    const Call acted = *findCall(u"act"_s, u"kept"_s);
    EXPECT_EQ(warned.thread, anticipateQueue);
    EXPECT_EQ(acted.thread, actQueue);
    EXPECT_EQ(acted.object, warned.object);
    EXPECT_FALSE(findCall(u"act"_s, u"cancelled"_s).has_value());
    EXPECT_FALSE(system.root().read(daemonRecord).contains("cancelled"));
    EXPECT_TRUE(system.waitForLog(u"Fin du thread Act"_s, 30000));

    // A reload stops every object, drops them and withdraws the warning still shown.
    ASSERT_EQ(poster({u"post-prefs"_s, prefsFile}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return findCall(u"stopAction"_s, u"kept"_s).has_value(); }, 60000));
    EXPECT_TRUE(findCall(u"stopAnticipation"_s, u"kept"_s).has_value());
    EXPECT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 0; }, 30000, 100));

    // Nobody but the daemon may make the agent act, and the daemon only with a bundle of its folder.
    const qsizetype recorded = calls().size();
    const QString stranger = system.root().path() + u"/elsewhere/AgentProbeAlpha.tlplugin"_s;
    ASSERT_TRUE(StagedPlugIns::copy(plugIns + u"/AgentProbeAlpha.tlplugin"_s, stranger));
    ::chmod((system.root().path() + u"/elsewhere"_s).toLocal8Bit().constData(), 0755);
    const auto request = [&](const QString &path) {
        QString file = system.root().path() + u"/request-%1.plist"_s.arg(QFileInfo(path).path().size());
        EXPECT_TRUE(OSKPropertyList::writeFile(
            QVariantMap{{u"Schedule Bundle Path"_s, path},
                        {u"Schedule Date"_s, QDateTime::currentDateTimeUtc().addSecs(600)},
                        {u"Schedule Parameters"_s, QVariantMap{{u"Label"_s, u"intruder"_s}}}},
            file, {false, 0644}));
        ::chmod(file.toLocal8Bit().constData(), 0644);
        return file;
    };
    const ChildResult fromRoot = poster({u"agent-act"_s, QString::number(agentUid), request(stranger)});
    EXPECT_EQ(fromRoot.standardOutput.trimmed(), "NO");
    const ChildResult fromUser =
        poster({u"agent-act"_s, QString::number(agentUid), request(plugIns + u"/AgentProbeAlpha.tlplugin"_s)},
               ChildProcess::nobody);
    EXPECT_EQ(fromUser.standardOutput.trimmed(), "NO");
    EXPECT_TRUE(
        agentLog().contains(u"Requete UserAgentMustActEvent refusee (uid: 0) : plug-in hors du dossier"_s));
    EXPECT_TRUE(
        agentLog().contains(u"Requete UserAgentMustActEvent refusee (uid: 65534) : reservee au demon"_s));
    QThread::msleep(500);
    EXPECT_EQ(calls().size(), recorded);
    QFile maps(u"/proc/%1/maps"_s.arg(agent->processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("elsewhere"));
}
