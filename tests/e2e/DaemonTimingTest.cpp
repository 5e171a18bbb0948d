// How precisely the staged daemon acts: three occurrences on three whole minutes in a row, each timed by
// the kernel's stamp of the file its action writes, with the daemon started at an odd phase of the second.
#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "PrivateDBus.h"
#include "ScheduleEntry.h"
#include "StagedPlugIns.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

const QString probeIdentifier = u"com.tarnoly.test.ActionProbe"_s;
const QString actedFile = u"/var/lib/tarnoly-probe/acted.log"_s;
constexpr int minutes = 3;
// Nobody is at the console, so no agent answers: the daemon probes for one a second apart from the tick
// that finds the occurrence due until the occurrence is past its 5-second time-out, then acts itself.
constexpr qint64 agentWaitMs = 6000;
constexpr qint64 toleranceMs = 10;

QVariantMap entryAt(const QDateTime &date)
{
    return ScheduleEntry::at(probeIdentifier, date, {{u"Label"_s, date.toString(u"HH:mm"_s)}});
}

// The kernel's stamp of the last change to the file, in ms since the epoch; 0 when there is no file.
qint64 modifiedMs(const QString &path)
{
    struct stat info
    {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

} // namespace

TEST(DaemonTimingTest, ActionsOnThreeWholeMinutesLandWithinTenMillisecondsOfTheirDatePlusTheAgentWait)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
#ifdef TARNOLY_SANITIZED
    GTEST_SKIP() << "milliseconds are measured on a build without sanitizers, which slow every call";
#endif
    PrivateDBus bus(PrivateDBus::Role::SystemBus);
    ASSERT_TRUE(bus.isValid()) << "no private bus";
    StagedSystem system;
    ASSERT_TRUE(system.isValid()) << "the staged root could not be copied";
    ASSERT_TRUE(StagedPlugIns::replace(system.root(), {QStringLiteral(ACTION_PROBE_BUNDLE)}));
    ASSERT_TRUE(system.root().write(OSKPaths::rtcWakeAlarm, {}));

    // The first whole minute at least 20 s away leaves the daemon time to start on a loaded machine.
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime first(now.date(), QTime(now.time().hour(), now.time().minute()));
    do
        first = first.addSecs(60);
    while (now.secsTo(first) < 20);
    QList<QDateTime> dates;
    QVariantList entries;
    for (int i = 0; i < minutes; ++i) {
        dates.append(first.addSecs(qint64(60) * i));
        entries.append(entryAt(dates.last()));
    }
    ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
    ASSERT_TRUE(OSKPropertyList::writeFile(QVariantMap{{u"Schedule Array"_s, entries}},
                                           system.root().file(OSKPaths::preferencesFile), {true, 0644}));

    // Started at a phase of the second drawn afresh each run.
    const int phase = int(QRandomGenerator::global()->bounded(1000));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    QThread::msleep(ulong((phase - start % 1000 + 1000) % 1000));
    system.startDaemon();
    ASSERT_TRUE(system.waitForLog(u"Daemon): Next event: "_s, 20000)) << qPrintable(system.log());

    const QString acted = system.root().file(actedFile);
    QList<qint64> lateness;
    for (int i = 0; i < minutes; ++i) {
        // Each action appends one line; the file's stamp is then that action's moment.
        waitUntil([&] { return system.root().read(actedFile).count('\n') >= i + 1; },
                  int(QDateTime::currentDateTime().msecsTo(dates.at(i)) + agentWaitMs + 30000));
        ASSERT_EQ(system.root().read(actedFile).count('\n'), i + 1) << qPrintable(system.log());
        lateness.append(modifiedMs(acted) - (dates.at(i).toMSecsSinceEpoch() + agentWaitMs));
    }
    const QString figures = u"started at phase %1 ms; lateness %2, %3, %4 ms"_s.arg(phase)
                                .arg(lateness.at(0))
                                .arg(lateness.at(1))
                                .arg(lateness.at(2));
    std::cout << qPrintable(figures) << std::endl;
    for (const qint64 late : lateness) {
        EXPECT_GE(late, -toleranceMs) << qPrintable(figures);
        EXPECT_LE(late, toleranceMs) << qPrintable(figures);
    }
}
