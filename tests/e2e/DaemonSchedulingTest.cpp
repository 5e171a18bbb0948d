#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "PrivateDBus.h"
#include "ScheduleEntry.h"
#include "StagedPlugIns.h"
#include "StagedSystem.h"

#include "foundation/OSKNotification.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString probeIdentifier = u"com.tarnoly.test.ActionProbe"_s;
const QString actedFile = u"/var/lib/tarnoly-probe/acted.log"_s;
const QString infoPlist = OSKPaths::applicationBundle + u"/Contents/Info.plist"_s;
const QString daemonTag = u"com.tarnoly.Daemon"_s;
const QString reloadPrefs = u"DaemonMustReloadPrefs"_s;
const QString actEvent = u"DaemonMustActEvent"_s;
const QString removeEvent = u"DaemonMustRemoveEvent"_s;
constexpr int timeOutSeconds = 5; // how late the daemon still acts on an occurrence

// An entry of the probe, active every day; its "Label" names it in the probe's file.
QVariantMap probeEntry(const QString &label, const QVariant &hour, const QVariant &minute,
                       QVariantMap parameters = {})
{
    parameters.insert(u"Label"_s, label);
    return ScheduleEntry::make(probeIdentifier, hour, minute, parameters);
}

// A complete preferences dictionary, as the pane sends it, unlike the defaults in every key.
QVariantMap preferencesWith(const QVariantList &entries)
{
    return {{u"Check Updates"_s, qint64(0)},    {u"Check Updates Frequency"_s, qint64(2)},
            {u"Show In Menu Bar"_s, qint64(0)}, {u"Enable Network Administration"_s, qint64(0)},
            {u"Prefs Version"_s, qint64(240)},  {u"Schedule Array"_s, entries}};
}

QVariantMap powerNeeds(bool wake, bool startup)
{
    QVariantMap parameters;
    if (wake)
        parameters.insert(u"Needs Wake Up"_s, qint64(1));
    if (startup)
        parameters.insert(u"Needs Startup"_s, qint64(1));
    return parameters;
}

// The first `count` dates at hour:minute, day after day, that a daily entry yields at `from` (only on
// `weekday`, Monday 1 to Sunday 7, when one is given): a time of that first day still counts while it
// lies at most the time-out in the past.
QList<QDateTime> dailyOccurrences(int hour, int minute, int count, const QDateTime &from, int weekday = 0)
{
    QList<QDateTime> dates;
    for (QDate day = from.date(); dates.size() < count; day = day.addDays(1)) {
        const QDateTime date(day, QTime(hour, minute));
        if (from.secsTo(date) >= -timeOutSeconds && (weekday == 0 || day.dayOfWeek() == weekday))
            dates.append(date);
    }
    return dates;
}

// An occurrence's date as the daemon's log lines render it, made here by the C library in the C locale.
QString describedDate(const QDateTime &date)
{
    const time_t seconds = time_t(date.toSecsSinceEpoch());
    std::tm local{};
    localtime_r(&seconds, &local);
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char text[128];
    const size_t length = strftime_l(text, sizeof text, "%Y %A %d %B a %H:%M %z", &local, c);
    freelocale(c);
    return QString::fromLatin1(text, qsizetype(length));
}

QString nextEventLine(const QDateTime &date, bool startup, bool wake)
{
    return u"Daemon): Next event: %1 @ %2 - s:%3 - w:%4\n"_s.arg(probeIdentifier, describedDate(date))
        .arg(int(startup))
        .arg(int(wake));
}

// The time of day, in seconds, of the log line that holds `index` (stamps read "%b %d %H:%M:%S").
int stampAt(const QString &log, qsizetype index)
{
    const qsizetype start = log.lastIndexOf(u'\n', index) + 1;
    const QTime time = QTime::fromString(log.mid(start + 7, 8), u"HH:mm:ss"_s);
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}

// Seconds from one time of day to a later one, across midnight.
int secondsFrom(int earlier, int later)
{
    return (later - earlier + 86400) % 86400;
}

QList<qsizetype> indicesOf(const QString &log, const QString &text)
{
    QList<qsizetype> found;
    for (qsizetype at = log.indexOf(text); at >= 0; at = log.indexOf(text, at + 1))
        found.append(at);
    return found;
}

mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The test process posts and pings as a client; the center speaks only for a process with an object.
class TestController : public QObject, public TLCommunicationProtocol
{};

// The staged daemon, run as root in a fresh root on a private system bus without logind or polkit (so
// nobody is at the console and no agent can answer), with the probe as its only plug-in.
class DaemonSchedulingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
        ASSERT_TRUE(_bus.isValid()) << "no private bus";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
        ASSERT_TRUE(StagedPlugIns::replace(_system.root(), {QStringLiteral(ACTION_PROBE_BUNDLE)}));
        // The RTC's alarm exists on a real machine; the scheduler only ever writes it.
        ASSERT_TRUE(_system.root().write(OSKPaths::rtcWakeAlarm, {}));
        TLCommunicationCenter::sharedInstance().setObserver(&_controller);
    }

    void TearDown() override { TLCommunicationCenter::sharedInstance().setObserver(nullptr); }

    QString stagedProbePath() const
    {
        return _system.root().file(OSKPaths::plugInsFolder) + u"/ActionProbe.tlplugin"_s;
    }

    // Starts the daemon and waits for the log to show `ready` (by default its first applied schedule).
    QProcess *startDaemon(const QString &ready = u"Daemon): No scheduled event\n"_s)
    {
        QProcess *daemon = _system.startDaemon();
        EXPECT_TRUE(_system.waitForLog(ready)) << qPrintable(_system.log());
        return daemon;
    }

    bool waitForLog(const QString &text, int count = 1, int timeoutMs = 10000) const
    {
        return _system.waitForLog(text, timeoutMs, count);
    }

    bool post(const QString &name, const std::optional<QVariantMap> &userInfo) const
    {
        return TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
            OSKNotification(name, daemonTag, userInfo));
    }

    QString preferencesPath() const { return _system.root().file(OSKPaths::preferencesFile); }
    void writePreferences(const QVariantMap &prefs) const
    {
        ASSERT_TRUE(_system.root().makeParent(OSKPaths::preferencesFile));
        ASSERT_TRUE(OSKPropertyList::writeFile(prefs, preferencesPath(), {true, 0644}));
    }
    std::optional<QVariantMap> preferences() const
    {
        return OSKPropertyList::readDictionary(preferencesPath());
    }

    // A property list in the root that other users may read.
    QString writePlist(const QString &systemPath, const QVariant &value) const
    {
        EXPECT_TRUE(_system.root().makeParent(systemPath));
        EXPECT_TRUE(OSKPropertyList::writeFile(value, _system.root().file(systemPath), {true, 0644}));
        return _system.root().file(systemPath);
    }

    // What the probe recorded, one line per action (compared as text, which failures print readably).
    std::string actedLines() const { return _system.root().read(actedFile).toStdString(); }
    static std::string acted(const QString &label, const QDateTime &date)
    {
        return u"%1 %2\n"_s.arg(label).arg(date.toSecsSinceEpoch()).toStdString();
    }

    // The table of scheduled power events, one "<scheduled by> <type> <epoch seconds>" line per record.
    std::string powerEvents() const
    {
        const QString path = _system.root().file(OSKPaths::scheduledPowerEvents);
        if (!QFile::exists(path))
            return {};
        const std::optional<QVariant> table = OSKPropertyList::readFile(path);
        if (!table || table->typeId() != QMetaType::QVariantList)
            return "(unreadable)";
        std::string records;
        for (const QVariant &record : table->toList()) {
            const QVariantMap map = record.toMap();
            records += u"%1 %2 %3\n"_s
                           .arg(map.value(u"scheduledby"_s).toString(), map.value(u"eventtype"_s).toString())
                           .arg(map.value(u"time"_s).toDateTime().toSecsSinceEpoch())
                           .toStdString();
        }
        return records;
    }
    static std::string expectedPowerEvents(const QList<QDateTime> &dates, bool wake, bool startup)
    {
        std::string records;
        for (const QDateTime &date : dates) {
            if (wake)
                records += u"com.tarnoly wake %1\n"_s.arg(date.toSecsSinceEpoch()).toStdString();
            if (startup)
                records += u"com.tarnoly poweron %1\n"_s.arg(date.toSecsSinceEpoch()).toStdString();
        }
        return records;
    }
    QByteArray wakeAlarm() const { return _system.root().read(OSKPaths::rtcWakeAlarm).trimmed(); }

    ChildResult poster(const QStringList &arguments) const
    {
        return ChildProcess::run(QStringLiteral(SCHEDULE_POSTER), arguments, _system.environment());
    }
    ChildResult posterAsNobody(const QStringList &arguments) const
    {
        return ChildProcess::runAs(ChildProcess::nobody, QStringLiteral(SCHEDULE_POSTER), arguments,
                                   _system.environment());
    }

    PrivateDBus _bus{PrivateDBus::Role::SystemBus};
    StagedSystem _system;
    TestController _controller;
};

} // namespace

TEST_F(DaemonSchedulingTest, WithoutPreferencesTheDefaultsAreWrittenThenAnEmptyScheduleApplied)
{
    startDaemon();
    const QString log = _system.log();
    const qsizetype loaded = log.indexOf(u"Daemon): 1 plug-ins charges\n"_s);
    const qsizetype creating = log.indexOf(u"Daemon): No preferences. Creating defaults...\n"_s);
    const qsizetype applied = log.indexOf(u"Daemon): No scheduled event\n"_s);
    ASSERT_GE(loaded, 0) << qPrintable(log);
    ASSERT_GT(creating, loaded) << qPrintable(log);
    ASSERT_GT(applied, creating) << qPrintable(log);
    // The second read, 0.1 s later, finds the defaults; the stamps have whole seconds only.
    EXPECT_LE(secondsFrom(stampAt(log, creating), stampAt(log, applied)), 1) << qPrintable(log);
    EXPECT_EQ(log.count(u"No preferences"_s), 1);
    EXPECT_FALSE(log.contains(u"Next event"_s));

    const std::optional<QVariantMap> info = OSKPropertyList::readDictionary(_system.root().file(infoPlist));
    ASSERT_TRUE(info);
    const QVariantMap defaults{
        {u"Check Updates"_s, qint64(1)},
        {u"Check Updates Frequency"_s, qint64(0)},
        {u"Show In Menu Bar"_s, qint64(1)},
        {u"Enable Network Administration"_s, qint64(0)},
        {u"Prefs Version"_s, info->value(u"CFBundleVersion"_s).toString().toLongLong()}};
    EXPECT_EQ(preferences(), std::optional<QVariantMap>(defaults));
    EXPECT_EQ(modeOf(preferencesPath()), mode_t(0644));
    EXPECT_EQ(powerEvents(), "");
}

TEST_F(DaemonSchedulingTest, ReceivedPreferencesAreOnDiskWithMode0644BeforeTheReload)
{
    startDaemon();
    const QDateTime sent = QDateTime::currentDateTime();
    const QVariantMap prefs = preferencesWith({probeEntry(u"daily"_s, qint64(9), qint64(15))});
    ASSERT_TRUE(post(reloadPrefs, prefs));
    // Written while the post was delivered; the reload follows 0.01 s later.
    EXPECT_EQ(preferences(), std::optional<QVariantMap>(prefs));
    EXPECT_EQ(modeOf(preferencesPath()), mode_t(0644));
    EXPECT_TRUE(waitForLog(nextEventLine(dailyOccurrences(9, 15, 1, sent).first(), false, false)))
        << qPrintable(_system.log());

    // Without user-info there is nothing to write: the file stays and nothing is reloaded.
    EXPECT_TRUE(post(reloadPrefs, std::nullopt));
    QThread::msleep(300);
    EXPECT_EQ(preferences(), std::optional<QVariantMap>(prefs));
    EXPECT_EQ(_system.log().count(u"Next event"_s), 1) << qPrintable(_system.log());
}

// The save from the report, lists 300 deep holding 500,000 integers, once became a 160 MB file; and one
// too large once written though shallow. Each is refused with a line, and the file stays as it was.
TEST_F(DaemonSchedulingTest, OversizedSavesAreRefusedWithALineAndLeaveTheFileAsItWas)
{
    const QVariantMap kept = preferencesWith({probeEntry(u"kept"_s, qint64(9), qint64(15))});
    writePreferences(kept);
    startDaemon(u"Daemon): Next event: "_s);
    const QByteArray before = _system.root().read(OSKPaths::preferencesFile);

    QVariantList deep;
    for (int level = 0; level < 300; ++level) {
        QVariantList outer(500000 / 300, QVariant(qint64(0)));
        if (level > 0)
            outer.append(QVariant(deep));
        deep = std::move(outer);
    }
    const QVariantList shallow(60000, QVariant(qint64(0)));
    const std::vector<std::pair<QVariant, QString>> saves{
        {deep, u"imbrication de plus de 8 niveaux"_s},
        {shallow, u"octets une fois ecrit, plus de 1048576"_s},
    };
    const QString refused = u"Daemon): Preferences refusees, rien n'est ecrit (uid: 0) : "_s;
    for (std::size_t i = 0; i < saves.size(); ++i) {
        const QVariantMap parameters{{u"Own"_s, saves[i].first}};
        EXPECT_FALSE(
            post(reloadPrefs, preferencesWith({probeEntry(u"huge"_s, qint64(9), qint64(15), parameters)})));
        ASSERT_TRUE(waitForLog(refused, int(i) + 1)) << qPrintable(_system.log());
        const QString reason = _system.log().section(refused, -1).section(u'\n', 0, 0);
        EXPECT_TRUE(reason.contains(saves[i].second)) << qPrintable(reason);
    }
    EXPECT_EQ(_system.root().read(OSKPaths::preferencesFile), before);
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingDaemon());
}

TEST_F(DaemonSchedulingTest, UnusableEntriesYieldNothingAndHoursAsStringsAreScheduled)
{
    // Each would wake the machine if it produced an occurrence.
    const QVariantMap wakes = powerNeeds(true, false);
    const QVariantList unusable{
        [&] {
            QVariantMap entry = probeEntry(u"disabled"_s, qint64(1), qint64(0), wakes);
            entry.insert(u"Is Enabled"_s, qint64(0));
            return entry;
        }(),
        ScheduleEntry::withDays(probeEntry(u"no day"_s, qint64(2), qint64(0), wakes), qint64(0)),
        ScheduleEntry::withDays(probeEntry(u"days in words"_s, qint64(3), qint64(0), wakes), u"yes"_s),
        [&] {
            QVariantMap entry = probeEntry(u"unknown"_s, qint64(4), qint64(0), wakes);
            entry.insert(u"Action Type"_s, u"com.tarnoly.test.NotStaged"_s);
            return entry;
        }(),
        // Passes the filter, but a day counts as active only with exactly 1: it can never occur.
        ScheduleEntry::withDays(probeEntry(u"days at two"_s, qint64(5), qint64(0), wakes), qint64(2)),
    };
    writePreferences(preferencesWith(unusable));
    startDaemon();
    EXPECT_FALSE(_system.log().contains(u"Next event"_s)) << qPrintable(_system.log());
    // The entry at two days keeps the expansion going until its bound.
    EXPECT_TRUE(_system.log().contains(
        u"Daemon): Expansion arretee apres 28 jours : 0 evenements pour 1 entrees\n"_s))
        << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), "");
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingDaemon());

    const QDateTime sent = QDateTime::currentDateTime();
    QVariantList entries = unusable;
    entries.append(probeEntry(u"seven"_s, u"7"_s, u"00"_s));
    ASSERT_TRUE(post(reloadPrefs, preferencesWith(entries)));
    EXPECT_TRUE(waitForLog(nextEventLine(dailyOccurrences(7, 0, 1, sent).first(), false, false)))
        << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), "");
    // The daemon ignores such entries but keeps them in the file.
    EXPECT_EQ(preferences().value_or(QVariantMap()).value(u"Schedule Array"_s).toList().size(), 6);
}

TEST_F(DaemonSchedulingTest, EveryListedOccurrenceGetsItsPowerEventsAndAChangedScheduleReplacesThem)
{
    // Hours away from now, so that no occurrence falls due while the test looks.
    const int hour = QDateTime::currentDateTime().addSecs(qint64(3) * 3600).time().hour();
    const int laterHour = (hour + 1) % 24;
    writePreferences(
        preferencesWith({probeEntry(u"powered"_s, qint64(hour), qint64(30), powerNeeds(true, true))}));
    const QDateTime started = QDateTime::currentDateTime();
    startDaemon(u"Daemon): Next event: "_s);
    const QList<QDateTime> first = dailyOccurrences(hour, 30, 2, started);
    EXPECT_TRUE(_system.log().contains(nextEventLine(first.first(), true, true)))
        << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), expectedPowerEvents(first, true, true));
    EXPECT_EQ(wakeAlarm(), QByteArray::number(first.first().toSecsSinceEpoch()));

    const QDateTime changed = QDateTime::currentDateTime();
    ASSERT_TRUE(post(reloadPrefs, preferencesWith({probeEntry(u"started"_s, qint64(laterHour), qint64(45),
                                                              powerNeeds(false, true))})));
    const QList<QDateTime> second = dailyOccurrences(laterHour, 45, 2, changed);
    ASSERT_TRUE(waitForLog(nextEventLine(second.first(), true, false))) << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), expectedPowerEvents(second, false, true));
    EXPECT_EQ(wakeAlarm(), QByteArray::number(second.first().toSecsSinceEpoch()));

    // A schedule that needs neither leaves no event and no alarm.
    const QDateTime cleared = QDateTime::currentDateTime();
    ASSERT_TRUE(post(reloadPrefs, preferencesWith({probeEntry(u"plain"_s, qint64(laterHour), qint64(50))})));
    ASSERT_TRUE(waitForLog(nextEventLine(dailyOccurrences(laterHour, 50, 1, cleared).first(), false, false)))
        << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), "");
    EXPECT_EQ(wakeAlarm(), QByteArray("0"));
}

TEST_F(DaemonSchedulingTest, AWednesdayOnlyEntryIsListedOnTwoWednesdays)
{
    // The power events show every listed occurrence, not only the first.
    const int hour = QDateTime::currentDateTime().addSecs(qint64(3) * 3600).time().hour();
    QVariantMap entry = ScheduleEntry::withDays(
        probeEntry(u"wednesday"_s, qint64(hour), qint64(20), powerNeeds(true, false)), qint64(0));
    entry.insert(u"Active On Wednesday"_s, qint64(1));
    writePreferences(preferencesWith({entry}));
    const QDateTime started = QDateTime::currentDateTime();
    startDaemon(u"Daemon): Next event: "_s);

    const QList<QDateTime> wednesdays = dailyOccurrences(hour, 20, 2, started, Qt::Wednesday);
    ASSERT_EQ(wednesdays.first().daysTo(wednesdays.last()), 7);
    EXPECT_TRUE(_system.log().contains(nextEventLine(wednesdays.first(), false, true)))
        << qPrintable(_system.log());
    EXPECT_EQ(powerEvents(), expectedPowerEvents(wednesdays, true, false));
}

TEST_F(DaemonSchedulingTest, TheAgentsRemovalTakesOutAListedOccurrenceForGood)
{
    const int hour = QDateTime::currentDateTime().addSecs(qint64(3) * 3600).time().hour();
    const QVariantMap prefs = preferencesWith({probeEntry(u"removed"_s, qint64(hour), qint64(40))});
    writePreferences(prefs);
    const QDateTime started = QDateTime::currentDateTime();
    startDaemon(u"Daemon): Next event: "_s);
    const QList<QDateTime> listed = dailyOccurrences(hour, 40, 3, started);
    const QString path = QFileInfo(stagedProbePath()).canonicalFilePath();

    const struct
    {
        const char *what;
        QDateTime date;
        bool listed;
    } requests[] = {
        {"a minute off", listed.first().addSecs(60), false},
        {"listed", listed.first(), true},
    };
    for (const auto &request : requests) {
        SCOPED_TRACE(request.what);
        const qsizetype seen = _system.log().size();
        ASSERT_TRUE(post(removeEvent,
                         QVariantMap{{u"Schedule Date"_s, request.date}, {u"Schedule Bundle Path"_s, path}}));
        const QString removed = u"Daemon): Removed event %1\n"_s.arg(describedDate(request.date));
        ASSERT_TRUE(waitForLog(removed)) << qPrintable(_system.log());
        const QString log = _system.log().mid(seen);
        const qsizetype removing = log.indexOf(
            u"Daemon): Removing event %1 @ %2\n"_s.arg(probeIdentifier, describedDate(request.date)));
        const qsizetype next = log.indexOf(nextEventLine(listed.at(1), false, false));
        if (!request.listed) {
            EXPECT_FALSE(log.contains(u"Removing event"_s)) << qPrintable(log);
            EXPECT_FALSE(log.contains(u"Next event"_s)) << qPrintable(log);
            continue;
        }
        // Removed, then the list goes on from the next occurrence.
        EXPECT_GE(removing, 0) << qPrintable(log);
        EXPECT_GT(next, removing) << qPrintable(log);
        EXPECT_GT(log.indexOf(removed), next) << qPrintable(log);
    }

    // A list rebuilt from the same entry does not bring it back.
    ASSERT_TRUE(post(reloadPrefs, prefs));
    EXPECT_TRUE(waitForLog(nextEventLine(listed.at(1), false, false), 2)) << qPrintable(_system.log());
    EXPECT_EQ(
        _system.log().count(u"Next event: %1 @ %2 "_s.arg(probeIdentifier, describedDate(listed.first()))), 1)
        << qPrintable(_system.log());
}

// Every check of firing waits for one coming minute, so they are all here.
TEST_F(DaemonSchedulingTest, EntriesOfOneMinuteActInOneTickInListOrderOnceTheAgentTimedOut)
{
    const QDateTime now = QDateTime::currentDateTime();
    QDateTime minute = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())).addSecs(60);
    // Far enough ahead for the daemon to have applied the schedule before it.
    if (now.secsTo(minute) < 15)
        minute = minute.addSecs(60);
    const QStringList labels{u"first"_s, u"second"_s, u"third"_s};
    QVariantList entries;
    for (const QString &label : labels)
        entries.append(probeEntry(label, qint64(minute.time().hour()), qint64(minute.time().minute())));
    writePreferences(preferencesWith(entries));
    startDaemon(u"Daemon): Next event: "_s);

    const QString removing =
        u"Daemon): Removing event %1 @ %2\n"_s.arg(probeIdentifier, describedDate(minute));
    ASSERT_TRUE(waitForLog(removing, 3, int(QDateTime::currentDateTime().msecsTo(minute)) + 20000))
        << qPrintable(_system.log());
    // Long enough for an occurrence that came back into a rebuilt list to act a second time.
    QThread::msleep(2000);

    EXPECT_EQ(actedLines(),
              acted(labels.at(0), minute) + acted(labels.at(1), minute) + acted(labels.at(2), minute))
        << qPrintable(_system.log());
    const QString log = _system.log();
    const QList<qsizetype> acting =
        indicesOf(log, u"Daemon): Acting %1 @ %2 (0 - 0)\n"_s.arg(probeIdentifier, describedDate(minute)));
    ASSERT_EQ(acting.size(), 3) << qPrintable(log);
    // Nobody's agent answers, so the daemon acts itself once the time-out has passed, all three in the
    // one tick that found them due.
    const int due = minute.time().msecsSinceStartOfDay() / 1000;
    for (const qsizetype at : acting) {
        EXPECT_GE(secondsFrom(due, stampAt(log, at)), timeOutSeconds) << qPrintable(log);
        EXPECT_LE(secondsFrom(due, stampAt(log, at)), timeOutSeconds + 3) << qPrintable(log);
    }
    EXPECT_LE(secondsFrom(stampAt(log, acting.first()), stampAt(log, acting.last())), 1) << qPrintable(log);
    // Each is removed once it has acted, before the next one acts; tomorrow's three are then first.
    for (qsizetype i = 0; i < acting.size(); ++i) {
        const qsizetype removed = log.indexOf(removing, acting.at(i));
        EXPECT_GT(removed, acting.at(i)) << qPrintable(log);
        if (i + 1 < acting.size()) {
            EXPECT_LT(removed, acting.at(i + 1)) << qPrintable(log);
        }
    }
    EXPECT_TRUE(log.contains(nextEventLine(minute.addDays(1), false, false))) << qPrintable(log);
}

TEST_F(DaemonSchedulingTest, ASecondDaemonIsRefusedAndTheTerminationSignalIsSurvived)
{
    const int hour = QDateTime::currentDateTime().addSecs(qint64(3) * 3600).time().hour();
    writePreferences(
        preferencesWith({probeEntry(u"powered"_s, qint64(hour), qint64(10), powerNeeds(true, false))}));
    QProcess *first = startDaemon(u"Daemon): Next event: "_s);
    const std::string events = powerEvents();
    const QByteArray alarm = wakeAlarm();
    ASSERT_EQ(std::count(events.begin(), events.end(), '\n'), 2) << events;

    const ChildResult second = ChildProcess::run(_system.daemonPath(), {}, _system.environment());
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(_system.log().contains(
        u"Daemon): Tarnoly daemon already launched. Exiting... (%1)\n"_s.arg(getpid())))
        << qPrintable(_system.log());
    // The refused one touched nothing of the first's: its socket, its power events.
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingDaemon());
    EXPECT_EQ(powerEvents(), events);

    first->terminate();
    ASSERT_TRUE(waitForLog(u"Daemon): SIG 15 recu.\n"_s)) << qPrintable(_system.log());
    QThread::msleep(500);
    EXPECT_EQ(first->state(), QProcess::Running);
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingDaemon());
    // Before a power-off the alarm is set again from the table, which holds what it held.
    EXPECT_EQ(powerEvents(), events);
    EXPECT_EQ(wakeAlarm(), alarm);
    EXPECT_EQ(_system.log().count(u"Lancement du demon"_s), 1);
}

TEST_F(DaemonSchedulingTest, AnOrdinaryUserMayNotChangeTheSchedule)
{
    writePreferences(preferencesWith({probeEntry(u"kept"_s, qint64(6), qint64(6))}));
    const QDateTime started = QDateTime::currentDateTime();
    startDaemon(u"Daemon): Next event: "_s);
    const QByteArray before = _system.root().read(OSKPaths::preferencesFile);
    const QVariantList schedule{probeEntry(u"changed"_s, qint64(5), qint64(5))};
    const QString prefsFile = writePlist(u"/var/tmp/prefs.plist"_s, preferencesWith(schedule));
    const QString scheduleFile = writePlist(u"/var/tmp/schedule.plist"_s, schedule);
    // Both name the listed occurrence and the plug-in the daemon loaded: only the caller is wrong.
    const QVariantMap occurrence{
        {u"Schedule Date"_s, dailyOccurrences(6, 6, 1, started).first()},
        {u"Schedule Bundle Path"_s, QFileInfo(stagedProbePath()).canonicalFilePath()}};
    const QString removeFile = writePlist(u"/var/tmp/remove.plist"_s, occurrence);
    QVariantMap action = occurrence;
    action.insert(u"Schedule Parameters"_s, QVariantMap{{u"Label"_s, u"nobody"_s}});
    const QString actFile = writePlist(u"/var/tmp/act.plist"_s, action);

    // The user reaches the daemon: reading is open to everyone.
    const ChildResult ping = posterAsNobody({u"ping"_s});
    EXPECT_EQ(ping.standardOutput, QByteArray("YES\n")) << ping.standardError.constData();

    const struct
    {
        QStringList arguments;
        QByteArray answer;
        QString request;
    } refused[] = {
        {{u"post-prefs"_s, prefsFile}, "NO\n", reloadPrefs},
        {{u"set-schedule"_s, scheduleFile}, "error: ", u"setScheduleArray:"_s},
        {{u"reload"_s}, "error: ", u"reloadScheduleArray"_s},
        {{u"act"_s, actFile}, "NO\n", actEvent},
        {{u"remove"_s, removeFile}, "NO\n", removeEvent},
        {{u"uninstall"_s}, "error: ", u"uninstall"_s},
    };
    for (const auto &request : refused) {
        SCOPED_TRACE(qPrintable(request.arguments.first()));
        const ChildResult result = posterAsNobody(request.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.standardError.constData();
        EXPECT_TRUE(result.standardOutput.startsWith(request.answer)) << result.standardOutput.constData();
        EXPECT_TRUE(waitForLog(
            u"Daemon): Requete %1 refusee (uid: %2)\n"_s.arg(request.request).arg(ChildProcess::nobody)))
            << qPrintable(_system.log());
    }
    QThread::msleep(300);
    EXPECT_EQ(_system.root().read(OSKPaths::preferencesFile), before);
    EXPECT_EQ(_system.log().count(u"Next event"_s), 1) << qPrintable(_system.log());
    EXPECT_FALSE(_system.log().contains(u"Removing event"_s)) << qPrintable(_system.log());
    EXPECT_FALSE(_system.log().contains(u"Action dans le demon"_s)) << qPrintable(_system.log());
    EXPECT_EQ(actedLines(), "");
    EXPECT_TRUE(QFile::exists(_system.root().file(infoPlist)));
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingDaemon());

    // The same client as root is heard: a new array is stored, and applied only when asked to.
    const ChildResult set = poster({u"set-schedule"_s, scheduleFile});
    EXPECT_EQ(set.standardOutput, QByteArray("ok\n"));
    EXPECT_EQ(preferences().value_or(QVariantMap()).value(u"Schedule Array"_s), QVariant(schedule));
    EXPECT_EQ(modeOf(preferencesPath()), mode_t(0644));
    QThread::msleep(300);
    EXPECT_EQ(_system.log().count(u"Next event"_s), 1) << qPrintable(_system.log());
    const QDateTime reloaded = QDateTime::currentDateTime();
    const ChildResult reload = poster({u"reload"_s});
    EXPECT_EQ(reload.standardOutput, QByteArray("ok\n"));
    EXPECT_TRUE(waitForLog(nextEventLine(dailyOccurrences(5, 5, 1, reloaded).first(), false, false)))
        << qPrintable(_system.log());
}

TEST_F(DaemonSchedulingTest, AnActRequestRunsOnlyAPlugInOfThePlugInsFolder)
{
    startDaemon();
    const QString plugIns = _system.root().file(OSKPaths::plugInsFolder);
    // The probe's own code, elsewhere: only the folder decides what root runs.
    const QString stranger = _system.root().file(u"/var/tmp/Stranger.tlplugin"_s);
    ASSERT_TRUE(StagedPlugIns::copy(QStringLiteral(ACTION_PROBE_BUNDLE), stranger));
    const QString beside = plugIns + u"Extra/Stranger.tlplugin"_s;
    ASSERT_TRUE(StagedPlugIns::copy(QStringLiteral(ACTION_PROBE_BUNDLE), beside));
    const QString linked = plugIns + u"/Linked.tlplugin"_s;
    ASSERT_TRUE(QFile::link(stranger, linked));
    // Up to the root, one step for each folder of the plug-ins folder's path, then down elsewhere.
    const QString climbing =
        plugIns + u"/.."_s.repeated(OSKPaths::plugInsFolder.count(u'/')) + u"/var/tmp/Stranger.tlplugin"_s;
    ASSERT_EQ(QFileInfo(climbing).canonicalFilePath(), QFileInfo(stranger).canonicalFilePath());

    const QDateTime date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    const auto request = [&](const QString &label, const std::optional<QString> &path) {
        QVariantMap info{{u"Schedule Parameters"_s, QVariantMap{{u"Label"_s, label}}},
                         {u"Schedule Date"_s, date}};
        if (path)
            info.insert(u"Schedule Bundle Path"_s, *path);
        return info;
    };
    const struct
    {
        const char *label;
        std::optional<QString> path;
    } refused[] = {
        {"elsewhere", stranger}, {"beside", beside},     {"linked", linked},
        {"climbing", climbing},  {"none", std::nullopt},
    };
    for (const auto &stray : refused)
        EXPECT_TRUE(post(actEvent, request(QString::fromLatin1(stray.label), stray.path))) << stray.label;
    ASSERT_TRUE(waitForLog(u"Daemon): Action dans le demon demandee par le user agent\n"_s, 5));
    for (const auto &stray : refused) {
        if (stray.path) {
            EXPECT_TRUE(_system.log().contains(*stray.path + u'\n'))
                << stray.label << qPrintable(_system.log());
        }
    }

    EXPECT_TRUE(post(actEvent, request(u"staged"_s, stagedProbePath())));
    EXPECT_TRUE(waitUntil([&] { return !actedLines().empty(); }, 5000)) << qPrintable(_system.log());
    QThread::msleep(500);
    EXPECT_EQ(actedLines(), acted(u"staged"_s, date)) << qPrintable(_system.log());
}
