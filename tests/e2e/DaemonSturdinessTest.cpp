// The staged daemon against what goes wrong around it: a preferences file that no longer reads, a folder
// in its place, the leftovers of an interrupted write; and the one change to the table of power events
// that each schedule application makes, seen from the system calls the daemon makes.
#include "ChildProcess.h"
#include "PrivateDBus.h"
#include "ScheduleEntry.h"
#include "StagedPlugIns.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

using namespace Qt::StringLiterals;

namespace {

const QString probeIdentifier = u"com.tarnoly.test.ActionProbe"_s;

QVariantMap dailyEntry(int hour, int minute, const QVariantMap &parameters)
{
    return ScheduleEntry::make(probeIdentifier, qint64(hour), qint64(minute), parameters);
}

class DaemonSturdinessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
        ASSERT_TRUE(_bus.isValid()) << "no private bus";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
        ASSERT_TRUE(StagedPlugIns::replace(_system.root(), {QStringLiteral(ACTION_PROBE_BUNDLE)}));
        ASSERT_TRUE(_system.root().write(OSKPaths::rtcWakeAlarm, {}));
        ASSERT_TRUE(_system.root().makeParent(OSKPaths::preferencesFile));
    }

    QString preferencesPath() const { return _system.root().file(OSKPaths::preferencesFile); }
    bool waitForLog(const QString &text, int count = 1) const
    {
        return _system.waitForLog(text, 20000, count);
    }

    PrivateDBus _bus{PrivateDBus::Role::SystemBus};
    StagedSystem _system;
};

} // namespace

TEST_F(DaemonSturdinessTest, ACorruptPreferencesFileIsKeptAsideAndNamedThenTheDefaultsApply)
{
    const QByteArray corrupt = "<?xml version=\"1.0\"?><plist><dict><key>Schedule Array</key><array>";
    ASSERT_TRUE(_system.root().write(OSKPaths::preferencesFile, corrupt));
    // What a crash in the middle of an atomic write leaves beside the file, and a file that only looks
    // like it.
    const QString stale = OSKPaths::preferencesFile + u".q7Zt0b"_s;
    const QString unrelated = OSKPaths::preferencesFile + u".unreadable-20260101-000000"_s;
    ASSERT_TRUE(_system.root().write(stale, "<?xml"));
    ASSERT_TRUE(_system.root().write(unrelated, "kept"));

    _system.startDaemon();
    ASSERT_TRUE(waitForLog(u"Daemon): No scheduled event\n"_s)) << qPrintable(_system.log());

    const QString log = _system.log();
    const QRegularExpression asideLine(u"Daemon\\): Preferences illisibles mises de cote : (.+)\\n"_s);
    const QRegularExpressionMatch aside = asideLine.match(log);
    ASSERT_TRUE(aside.hasMatch()) << qPrintable(log);
    const QString asidePath = aside.captured(1);
    EXPECT_TRUE(asidePath.startsWith(preferencesPath() + u".unreadable-"_s)) << qPrintable(asidePath);
    QFile kept(asidePath);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << qPrintable(asidePath);
    EXPECT_EQ(kept.readAll(), corrupt);

    // Set aside first, then the defaults written and applied.
    const qsizetype creating = log.indexOf(u"Daemon): No preferences. Creating defaults...\n"_s);
    EXPECT_GT(creating, aside.capturedStart()) << qPrintable(log);
    EXPECT_GT(log.indexOf(u"Daemon): No scheduled event\n"_s), creating) << qPrintable(log);
    const std::optional<QVariantMap> prefs = OSKPropertyList::readDictionary(preferencesPath());
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->value(u"Show In Menu Bar"_s), QVariant(qint64(1)));
    EXPECT_FALSE(prefs->contains(u"Schedule Array"_s));

    EXPECT_FALSE(QFileInfo::exists(_system.root().file(stale)));
    EXPECT_EQ(_system.root().read(unrelated), "kept");
}

TEST_F(DaemonSturdinessTest, AFolderInPlaceOfThePreferencesIsReportedOnceAndRetriedUntilItGoes)
{
    ASSERT_TRUE(QDir().mkpath(preferencesPath()));
    QProcess *daemon = _system.startDaemon();
    ASSERT_TRUE(waitForLog(u"Daemon): Preferences illisibles, nouvel essai : "_s))
        << qPrintable(_system.log());
    // Five seconds of retries, ten a second: one line all the same.
    QThread::sleep(5);
    const QString log = _system.log();
    EXPECT_EQ(log.count(u"Preferences illisibles"_s), 1) << qPrintable(log);
    EXPECT_EQ(log.count(u"No preferences"_s), 0) << qPrintable(log);
    EXPECT_TRUE(QFileInfo(preferencesPath()).isDir()) << "the folder was replaced";
    ASSERT_EQ(daemon->state(), QProcess::Running);

    // Still retrying: once the folder is gone, the defaults are written and applied.
    ASSERT_TRUE(QDir(preferencesPath()).removeRecursively());
    ASSERT_TRUE(waitForLog(u"Daemon): No scheduled event\n"_s)) << qPrintable(_system.log());
    EXPECT_TRUE(OSKPropertyList::readDictionary(preferencesPath()));
}

namespace {

// The daemon run under strace, which records its locks of files and its writes.
class TracedDaemon
{
public:
    TracedDaemon(StagedSystem &system, const QString &traceFile)
    {
        _strace = system.start(u"/usr/bin/strace"_s,
                               {u"-f"_s, u"-qq"_s, u"-y"_s, u"-s"_s, u"64"_s, u"-e"_s, u"trace=flock,write"_s,
                                u"-o"_s, traceFile, system.daemonPath()});
    }
    bool isValid() const { return _strace && _strace->state() == QProcess::Running; }
    // Ends the daemon itself: killing strace alone would leave it running, detached.
    void stop(const QString &log)
    {
        const QRegularExpression launch(u"\\((\\d+) - (\\d+) - 0 - Daemon\\): Lancement du demon"_s);
        const QRegularExpressionMatch match = launch.match(log);
        if (match.hasMatch())
            ::kill(pid_t(match.captured(1).toLongLong()), SIGKILL);
        if (_strace)
            _strace->waitForFinished(30000);
    }

private:
    QProcess *_strace = nullptr;
};

} // namespace

TEST_F(DaemonSturdinessTest, EachApplicationLocksTheEventsTableOnceAndTheAlarmOnlyEverHoldsTheEarliestEvent)
{
    if (!QFileInfo(u"/usr/bin/strace"_s).isExecutable())
        GTEST_SKIP() << "strace is not installed";
    // Wake events and power-on events at times of their own, so that the earliest event of each kind
    // differs from the earliest of all.
    const QVariantMap wake{{u"Needs Wake Up"_s, qint64(1)}};
    const QVariantMap startup{{u"Needs Startup"_s, qint64(1)}};
    const QVariantMap prefs{
        {u"Check Updates"_s, qint64(1)},
        {u"Schedule Array"_s, QVariantList{dailyEntry(3, 10, wake), dailyEntry(9, 20, startup),
                                           dailyEntry(15, 30, wake), dailyEntry(21, 40, startup)}}};
    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, preferencesPath(), {true, 0644}));

    const QString traceFile = _system.root().path() + u"/daemon.trace"_s;
    TracedDaemon daemon(_system, traceFile);
    ASSERT_TRUE(daemon.isValid());
    ASSERT_TRUE(waitForLog(u"Daemon): Next event: "_s)) << qPrintable(_system.log());
    // A second application replaces the events of the first.
    QProcess *poster =
        _system.start(_system.daemonPath().section(u'/', 0, -2) + u"/tarnoly-admin"_s, {u"reload"_s});
    ASSERT_TRUE(poster->waitForFinished(30000));
    ASSERT_TRUE(waitForLog(u"Daemon): Next event: "_s, 2)) << qPrintable(_system.log());
    daemon.stop(_system.log());

    const std::optional<QVariant> table =
        OSKPropertyList::readFile(_system.root().file(OSKPaths::scheduledPowerEvents));
    ASSERT_TRUE(table && table->typeId() == QMetaType::QVariantList);
    qint64 earliest = 0;
    QSet<QString> types;
    for (const QVariant &record : table->toList()) {
        const qint64 time = record.toMap().value(u"time"_s).toDateTime().toSecsSinceEpoch();
        types.insert(record.toMap().value(u"eventtype"_s).toString());
        if (earliest == 0 || time < earliest)
            earliest = time;
    }
    EXPECT_GE(table->toList().size(), 8);
    EXPECT_EQ(types, (QSet<QString>{u"wake"_s, u"poweron"_s}));

    QFile trace(traceFile);
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    int locks = 0;
    QStringList alarm;
    const QString lockFile = OSKPaths::scheduledPowerEvents + u".lock>"_s;
    const QString alarmFile = OSKPaths::rtcWakeAlarm + u">"_s;
    const QRegularExpression written(u"write\\(\\d+<[^>]*>, \"([^\"]*)\""_s);
    while (!trace.atEnd()) {
        const QString line = QString::fromUtf8(trace.readLine());
        if (line.contains(u"flock("_s) && line.contains(lockFile) && line.contains(u"LOCK_EX"_s))
            ++locks;
        if (line.contains(u"write("_s) && line.contains(alarmFile)) {
            const QRegularExpressionMatch match = written.match(line);
            if (match.hasMatch())
                alarm.append(match.captured(1));
        }
    }
    EXPECT_EQ(locks, 2) << "one lock per application";
    // The slot is cleared before every setting, as it refuses a new time while armed; set once per
    // application, and to the earliest event each time.
    const QString epoch = QString::number(earliest);
    EXPECT_EQ(alarm, (QStringList{u"0"_s, epoch, u"0"_s, epoch})) << qPrintable(alarm.join(u' '));
}
