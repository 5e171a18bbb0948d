#include "TLDaemonController.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"
#include "ScheduleProbeRecorder.h"
#include "ScheduleTestPlugIns.h"
#include "TLSchedule.h"
#include "TemporaryRoot.h"
#include "TestScheduleEnvironment.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKNotification.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Keys = TLScheduleKeys;

const QString probe = ScheduleTestPlugIns::probeIdentifier;
const QString labelKey = QStringLiteral("Label");
// A zone without daylight saving, so that every date below means one instant only.
const QTimeZone eastOne(3600);
// Monday 7 December 2026.
const QDate monday(2026, 12, 7);

QDateTime at(const QDate &day, int hour, int minute, int second = 0)
{
    return QDateTime(day, QTime(hour, minute, second), eastOne);
}

QVariantMap labelled(const QString &label, int hour, int minute)
{
    return ScheduleTestPlugIns::dailyEntry(probe, hour, minute, {{labelKey, label}});
}

QString labelOf(const TLSchedule &schedule)
{
    return schedule.parameters().value(Keys::actionParameters).toMap().value(labelKey).toString();
}

// The controller in a fresh root whose plug-ins folder holds the probe, on a clock of the test's: its
// ticks are run by hand, and whatever it serves while an occurrence waits for the agent is scripted. A
// process binds the system bus at its first use, so one private bus serves every test of the program.
class TLDaemonControllerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { bus = new PrivateDBus(PrivateDBus::Role::SystemBus); }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(bus->isValid()) << "no private bus";
        recorder = ScheduleTestPlugIns::freshRecorder();
        ASSERT_NE(recorder, nullptr) << "the probe plug-in does not load from "
                                     << ScheduleTestPlugIns::probePath().toStdString();
        ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
        ASSERT_TRUE(root.makeParent(OSKPaths::plugInsFolder));
        ASSERT_TRUE(QFile::link(ScheduleTestPlugIns::folder(), root.file(OSKPaths::plugInsFolder)));
        environment.setNow(at(monday, 7, 0));
    }

    void TearDown() override
    {
        controller.reset();
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
    }

    // Starts the controller over a preferences file holding these entries, or over no file at all.
    void start(const std::optional<QVariantList> &entries)
    {
        if (entries) {
            ASSERT_TRUE(root.makeParent(OSKPaths::preferencesFile));
            ASSERT_TRUE(OSKPropertyList::writeFile(QVariantMap{{Keys::scheduleArray, *entries}},
                                                   root.file(OSKPaths::preferencesFile), {true, 0644}));
        }
        controller = std::make_unique<TLDaemonController>(environment);
    }

    // The listed occurrences of one day, by the label of their entry.
    QStringList labelsOn(const QDate &day) const
    {
        QStringList labels;
        for (const std::shared_ptr<TLSchedule> &schedule : controller->events())
            if (schedule->calendarDate().date() == day)
                labels.append(labelOf(*schedule));
        return labels;
    }

    static inline PrivateDBus *bus = nullptr;
    TemporaryRoot root;
    TestScheduleEnvironment environment;
    ScheduleProbeRecorder *recorder = nullptr;
    std::unique_ptr<TLDaemonController> controller;
};

} // namespace

// While an occurrence waits for the agent the daemon serves requests; one may rebuild the list.
TEST_F(TLDaemonControllerTest, AListRebuiltWhileAnOccurrenceWaitsNeitherRepeatsNorLosesAnAction)
{
    struct Case
    {
        const char *what;
        QStringList labels;
        QList<bool> scriptedPings;
        bool laterPings;
        int userAgentActions;
        int daemonActions;
    };
    const Case cases[] = {
        // Its fresh copy in the rebuilt list would be due again once the agent has taken it.
        {"the agent takes it after 2 s", {QStringLiteral("a")}, {false, false}, true, 1, 0},
        // The fresh copies of the other two are timed out by the time the first has acted.
        {"no agent, three at one minute",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         {},
         false,
         3,
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        *recorder = ScheduleProbeRecorder();
        recorder->actInUserAgentAnswer = c.laterPings;
        environment = TestScheduleEnvironment(at(monday, 7, 0));
        environment.scriptAgentAnswers(c.scriptedPings);
        environment.setAgentAnswersFromNowOn(c.laterPings);
        QVariantList entries;
        for (const QString &label : c.labels)
            entries.append(labelled(label, 8, 0));
        ASSERT_NO_FATAL_FAILURE(start(entries));
        ASSERT_EQ(labelsOn(monday), c.labels);

        environment.setNow(at(monday, 8, 0));
        environment.runAtNextPause([&] { controller->reloadScheduleArray(); });
        controller->gonnaAct();
        EXPECT_FALSE(environment.pauses().isEmpty()) << "nothing waited for the agent";
        for (int second = 1; second <= 10; ++second) {
            environment.setNow(environment.now().addSecs(1));
            controller->gonnaAct();
        }

        EXPECT_EQ(recorder->actInUserAgentCalls, c.userAgentActions);
        EXPECT_EQ(recorder->actInDaemonCalls, c.daemonActions);
        if (c.daemonActions > 0) {
            EXPECT_EQ(recorder->lastParameters.value(labelKey).toString(), c.labels.last());
        }
        EXPECT_TRUE(labelsOn(monday).isEmpty()) << labelsOn(monday).join(u' ').toStdString();
        EXPECT_EQ(labelsOn(monday.addDays(1)), c.labels);
        EXPECT_TRUE(controller->isTickPending());
        controller.reset();
    }
}

TEST_F(TLDaemonControllerTest, TheAgentsRemovalKeepsAnotherEntryOfTheSameMinuteInARebuiltList)
{
    ASSERT_NO_FATAL_FAILURE(
        start(QVariantList{labelled(QStringLiteral("a"), 8, 0), labelled(QStringLiteral("b"), 8, 0)}));
    ASSERT_EQ(labelsOn(monday), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

    // The agent names an occurrence by its date and plug-in only: the first of the two is removed.
    const QVariantMap request{
        {TLNotificationNames::scheduleDateKey, at(monday, 8, 0).toUTC()},
        {TLNotificationNames::scheduleBundlePathKey,
         QFileInfo(ScheduleTestPlugIns::probePath()).canonicalFilePath()},
    };
    controller->userAgentAsksToRemoveSchedule(
        OSKNotification(TLNotificationNames::daemonMustRemoveEvent, TLNotificationNames::daemonTag, request));
    EXPECT_EQ(labelsOn(monday), QStringList(QStringLiteral("b")));

    controller->reloadScheduleArray();
    EXPECT_EQ(labelsOn(monday), QStringList(QStringLiteral("b")));
    EXPECT_EQ(labelsOn(monday.addDays(1)), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(TLDaemonControllerTest, ATickIsPendingExactlyWhileOccurrencesAreListed)
{
    ASSERT_NO_FATAL_FAILURE(start(QVariantList{labelled(QStringLiteral("a"), 8, 0)}));
    ASSERT_EQ(controller->events().size(), 2u);
    EXPECT_TRUE(controller->isTickPending());

    // Stored, not applied: the list and its tick stay until a reload.
    controller->setScheduleArray({});
    EXPECT_EQ(controller->events().size(), 2u);
    EXPECT_TRUE(controller->isTickPending());

    controller->reloadScheduleArray();
    EXPECT_TRUE(controller->events().empty());
    EXPECT_FALSE(controller->isTickPending());
    EXPECT_TRUE(root.read(OSKPaths::logFile).endsWith("No scheduled event\n"));
}

// Without a file the daemon writes the defaults and reads them back 0.1 s later; a schedule can come in
// between.
TEST_F(TLDaemonControllerTest, AScheduleSetBeforeTheDefaultsAreReadKeepsThem)
{
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    ASSERT_FALSE(controller->scheduleArray());
    const QVariantList entries{labelled(QStringLiteral("a"), 8, 0)};
    controller->setScheduleArray(entries);

    const QVariantMap written =
        OSKPropertyList::readDictionary(root.file(OSKPaths::preferencesFile)).value_or(QVariantMap());
    EXPECT_EQ(written.value(Keys::scheduleArray), QVariant(entries));
    EXPECT_EQ(written.value(Keys::checkUpdates), QVariant(qint64(1)));
    EXPECT_EQ(written.value(Keys::checkUpdatesFrequency), QVariant(qint64(0)));
    EXPECT_EQ(written.value(Keys::showInMenuBar), QVariant(qint64(1)));
    EXPECT_EQ(written.value(Keys::enableNetworkAdministration), QVariant(qint64(0)));
    EXPECT_TRUE(written.contains(Keys::prefsVersion));

    // The second read finds them, and the schedule with them.
    EXPECT_TRUE(waitUntil([&] { return !controller->events().empty(); }));
    EXPECT_EQ(controller->scheduleArray(), std::optional<QVariantList>(entries));
}

// What a session may ask back about an occurrence: a Cancel by the user who was warned of it, and the
// action handed back by the agent the daemon asked to take it, shortly after asking; nobody else.
TEST_F(TLDaemonControllerTest, OnlyTheWarnedUserCancelsAndOnlyTheAskedAgentHandsTheActionBack)
{
    QVariantMap entry = ScheduleTestPlugIns::dailyEntry(
        probe, 8, 0,
        {{QStringLiteral("Alert"), qint64(1)}, {QStringLiteral("Delay before alert"), qint64(60)}});
    ASSERT_NO_FATAL_FAILURE(start(QVariantList{entry}));
    recorder->actInUserAgentAnswer = true;
    environment.setAgentAnswersFromNowOn(true);
    const QString path = QFileInfo(ScheduleTestPlugIns::probePath()).canonicalFilePath();
    const auto request = [&](const QString &name, const QDateTime &date) {
        return OSKNotification(name, TLNotificationNames::daemonTag,
                               QVariantMap{{TLNotificationNames::scheduleDateKey, date.toUTC()},
                                           {TLNotificationNames::scheduleBundlePathKey, path}});
    };
    const OSKNotification cancel = request(TLNotificationNames::daemonMustRemoveEvent, at(monday, 8, 0));
    const OSKNotification act = request(TLNotificationNames::daemonMustActEvent, at(monday, 8, 0));
    EXPECT_FALSE(controller->isInSessionOf(cancel, 501)) << "nobody was warned yet";

    environment.setNow(at(monday, 7, 59, 30));
    controller->gonnaAct();
    ASSERT_EQ(recorder->anticipateCalls, 1);
    EXPECT_TRUE(controller->isInSessionOf(cancel, 501));
    EXPECT_FALSE(controller->isInSessionOf(cancel, 502));
    EXPECT_FALSE(controller->isInSessionOf(
        request(TLNotificationNames::daemonMustRemoveEvent, at(monday, 8, 1)), 501));
    EXPECT_FALSE(controller->isInSessionOf(act, 501)) << "warned, not yet asked to act";

    environment.setNow(at(monday, 8, 0));
    controller->gonnaAct();
    ASSERT_EQ(recorder->actInUserAgentCalls, 1);
    EXPECT_TRUE(controller->isInSessionOf(act, 501));
    EXPECT_FALSE(controller->isInSessionOf(act, 502));
    EXPECT_FALSE(controller->isInSessionOf(
        request(TLNotificationNames::daemonMustActEvent, at(monday, 8, 0).addSecs(86400)), 501));
    environment.setNow(at(monday, 8, 0).addMSecs(TLSessionRequests::handBackMs + 1000));
    EXPECT_FALSE(controller->isInSessionOf(act, 501)) << "no longer due";
}

// A file that cannot be read this time is read again later and later, not ten times a second for as long
// as it lasts, and soon again once its folder changes; once it reads, nothing more is pending.
TEST_F(TLDaemonControllerTest, AnUnreadablePreferencesFileIsReadAgainLessAndLessOften)
{
    ASSERT_TRUE(QDir().mkpath(root.file(OSKPaths::preferencesFile)));
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    QList<int> waits{controller->pendingPrefsReadMs()};
    for (int read = 0; read < 8; ++read) {
        controller->getPrefs();
        waits.append(controller->pendingPrefsReadMs());
    }
    EXPECT_EQ(waits, (QList<int>{100, 200, 400, 800, 1600, 3200, 6400, 10000, 10000}));
    // A change in the folder may be the mend: the waits start again from the shortest.
    QFile beside(QFileInfo(root.file(OSKPaths::preferencesFile)).absolutePath() + QStringLiteral("/beside"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    EXPECT_TRUE(waitUntil([&] { return controller->pendingPrefsReadMs() == 100; }));

    ASSERT_TRUE(QDir(root.file(OSKPaths::preferencesFile)).removeRecursively());
    ASSERT_TRUE(OSKPropertyList::writeFile(QVariantMap{{Keys::scheduleArray, QVariantList{}}},
                                           root.file(OSKPaths::preferencesFile), {true, 0644}));
    controller->getPrefs();
    EXPECT_EQ(controller->pendingPrefsReadMs(), -1);
    EXPECT_TRUE(controller->scheduleArray().has_value());
}
