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

#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// What a French user reads in a warning of the quit-applications action, and what becomes of it: the
// real agent in a French session on dunst, the daemon as root. The daemon's schedule is empty; the
// requests come straight to the agent as the daemon would send them, so no minute is waited for.
namespace {

constexpr uid_t agentUid = ChildProcess::nobody;

// Field order follows the '|'-separated fields of each line in the desktop's notification record.
struct Shown
{
    QString application, summary, body, id, icon;
};

class AgentWarningContentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root and the agent as another user: needs root";
        ASSERT_TRUE(system.isValid());
        ASSERT_TRUE(systemBus.isValid());
        ASSERT_TRUE(LogindStandIn::startWithConsoleUser(systemBus, agentUid, u"nobody"_s));
        ASSERT_TRUE(desktop.isValid()) << qPrintable(desktop.error());
        ASSERT_TRUE(system.root().makeRuntimeFolder(agentUid));
        // The preferences folder may not exist yet in the staged root, so it is created before
        // writing.
        ASSERT_TRUE(system.root().makeParent(OSKPaths::preferencesFile));
        const QVariantMap prefs{{u"Show In Menu Bar"_s, qint64(0)},
                                {u"Check Updates"_s, qint64(0)},
                                {u"Schedule Array"_s, QVariantList{}}};
        // The empty schedule means the daemon sends nothing of its own until the test posts
        // preferences later.
        ASSERT_TRUE(
            OSKPropertyList::writeFile(prefs, system.root().file(OSKPaths::preferencesFile), {false, 0644}));
        system.startDaemon();
        // The daemon has to be serving before the agent starts and looks for it.
        ASSERT_TRUE(system.waitForLog(u"No scheduled event"_s, 60000)) << qPrintable(system.log());
        QProcessEnvironment environment;
        environment.insert(u"TARNOLY_ROOT"_s, system.root().path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        // All three locale variables are set, so the agent's texts are French whichever one it
        // reads.
        environment.insert(u"LC_ALL"_s, u"fr_FR.UTF-8"_s);
        environment.insert(u"LANG"_s, u"fr_FR.UTF-8"_s);
        environment.insert(u"LANGUAGE"_s, u"fr"_s);
        desktop.start(system.root().file(OSKPaths::agentExecutable), {}, environment);
        const QString socket = TLCommunicationCenter::agentSocketPathOfUser(agentUid);
        // The socket file appearing is taken as the sign that the agent accepts requests.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(socket); }, 60000));
    }

    static QVariantMap parameters()
    {
        // A 300 s alert delay and two applications; the warning body must list their names in this
        // order.
        return {{u"Alert"_s, qint64(1)},
                {u"Delay before alert"_s, qint64(300)},
                {u"Applications to quit"_s,
                 QVariantList{QVariantMap{{u"Application name"_s, u"xclock"_s}, {u"Kill"_s, qint64(0)}},
                              QVariantMap{{u"Application name"_s, u"xeyes"_s}, {u"Kill"_s, qint64(1)}}}}};
    }

    // Sends the agent what the daemon sends for a haltwise occurrence at `date`.
    void request(const QString &command, const QDateTime &date)
    {
        const QString file = system.root().path() + u"/request.plist"_s;
        ASSERT_TRUE(OSKPropertyList::writeFile(
            QVariantMap{{u"Schedule Bundle Path"_s,
                         system.root().file(OSKPaths::plugInsFolder) + u"/Haltwise.tlplugin"_s},
                        {u"Schedule Date"_s, date},
                        {u"Schedule Parameters"_s, parameters()}},
            file, {false, 0644}));
        // Run as root, the poster delivers the request the way the daemon would, and prints YES if
        // the agent accepts it.
        const ChildResult posted =
            ChildProcess::run(QStringLiteral(SCHEDULE_POSTER), {command, QString::number(agentUid), file},
                              system.environment());
        // A fatal assertion inside a void helper only leaves the helper, so each caller wraps it
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(posted.standardOutput.trimmed(), "YES");
    }

    QList<Shown> shown() const
    {
        QList<Shown> result;
        for (const QString &line : desktop.shownNotifications()) {
            const QStringList fields = line.split(u'|');
            // Lines with fewer than five fields are skipped.
            if (fields.size() >= 5)
                result.append({fields[0], fields[1], fields[2], fields[3], fields[4]});
        }
        return result;
    }
    std::optional<Shown> lastWith(const QString &text) const
    {
        const QList<Shown> all = shown();
        // Walks from the end, so the newest matching notification wins, e.g. the latest countdown
        // text.
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->body.contains(text))
                return *it;
        return std::nullopt;
    }
    QString record() const { return desktop.shownNotifications().join(u'\n'); }

    StagedSystem system;
    PrivateDBus systemBus{PrivateDBus::Role::SystemBus};
    PrivateDesktop desktop{agentUid};
};

} // namespace

TEST_F(AgentWarningContentTest, SaysWhoWhatWhenAndCountsDownThenGoesWithTheActionOrTheCancel)
{
    // Seconds are left out of the date: the countdown's steps of 5 s then show within seconds.
    const QDateTime date = QDateTime::currentDateTime().addSecs(40);
    ASSERT_NO_FATAL_FAILURE(request(u"agent-anticipate"_s, date.toUTC()));
    ASSERT_TRUE(waitUntil([&] { return lastWith(u"Dans "_s).has_value(); }, 30000)) << qPrintable(record());
    const Shown first = *lastWith(u"Dans "_s);
    EXPECT_EQ(first.application, u"Tarnoly"_s);
    EXPECT_TRUE(first.icon.endsWith(u"/tarnoly.svg"_s)) << qPrintable(first.icon);
    EXPECT_EQ(first.summary, u"Quitter des applications"_s);
    // The body must show hours and minutes followed by '/', and the next check rules out seconds
    // after them.
    const QString time = date.toString(u"HH:mm"_s);
    EXPECT_TRUE(first.body.startsWith(u"Action programmée le "_s)) << qPrintable(first.body);
    EXPECT_TRUE(first.body.contains(u", "_s + time + u"/"_s)) << qPrintable(first.body);
    EXPECT_FALSE(first.body.contains(time + u":"_s)) << qPrintable(first.body);
    EXPECT_TRUE(first.body.contains(u"Applications à quitter : xclock, xeyes"_s)) << qPrintable(first.body);

    // The countdown replaces the text of the same notification.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Shown> last = lastWith(u"Dans "_s);
            return last && last->body != first.body;
        },
        30000))
        << qPrintable(record());
    // The same id shows that the countdown rewrites the existing notification rather than adding
    // one.
    EXPECT_EQ(lastWith(u"Dans "_s)->id, first.id);
    EXPECT_EQ(desktop.displayedNotifications(), 1);

    // Closes the warning so the cancel phase starts with an empty screen.
    desktop.run(u"dunstctl"_s, {u"close-all"_s});

    // Cancel: the daemon takes it only from the user it warned, so this warning is the daemon's own, of an
    // entry whose warning is due as soon as the schedule is read. The warning goes and a short
    // confirmation says what was dropped.
    const QDateTime minute = ScheduleEntry::firstMinuteAfter(30);
    const QVariantMap prefs{
        {u"Show In Menu Bar"_s, qint64(0)},
        {u"Check Updates"_s, qint64(0)},
        {u"Schedule Array"_s,
         QVariantList{ScheduleEntry::at(u"com.tarnoly.plugin.Haltwise"_s, minute, parameters())}}};
    const QString prefsFile = system.root().path() + u"/sent-prefs.plist"_s;
    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, prefsFile, {false, 0644}));
    ASSERT_EQ(
        ChildProcess::run(QStringLiteral(SCHEDULE_POSTER), {u"post-prefs"_s, prefsFile}, system.environment())
            .exitCode,
        0);
    const QString minuteText = minute.toString(u"HH:mm"_s);
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<Shown> last = lastWith(u"Dans "_s);
            // Waiting for exactly one displayed warning of this minute makes the dunst action
            // below act on the daemon's warning.
            return last && last->body.contains(minuteText) && desktop.displayedNotifications() == 1;
        },
        30000))
        << qPrintable(record()) << qPrintable(system.log());
    // Action 0 is the warning's first action, its cancel button.
    desktop.run(u"dunstctl"_s, {u"action"_s, u"0"_s});
    ASSERT_TRUE(waitUntil([&] { return lastWith(u"Annulée"_s).has_value(); }, 30000))
        << qPrintable(record()) << qPrintable(system.log());
    EXPECT_TRUE(lastWith(u"Annulée"_s)->body.contains(minuteText)) << qPrintable(record());
    EXPECT_TRUE(system.waitForLog(u"Removing event com.tarnoly.plugin.Haltwise"_s, 30000))
        << qPrintable(system.log());
    // The one notification left is the cancellation notice.
    EXPECT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 1; }, 30000));
    desktop.run(u"dunstctl"_s, {u"close-all"_s});

    // An action that runs withdraws its warning.
    const QDateTime later = date.addSecs(600);
    ASSERT_NO_FATAL_FAILURE(request(u"agent-anticipate"_s, later.toUTC()));
    ASSERT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 1; }, 30000))
        << qPrintable(record());
    // After this request the warning must be gone from the screen.
    ASSERT_NO_FATAL_FAILURE(request(u"agent-act"_s, later.toUTC()));
    EXPECT_TRUE(waitUntil([&] { return desktop.displayedNotifications() == 0; }, 30000))
        << qPrintable(record());
}
