/*
 * Tests user notifications on a private D-Bus session bus whose mock freedesktop notification
 * server logs every call. The fixture starts that bus once per suite and hands each test a fresh
 * agent plug-in loaded from the Complete bundle. The agent's warning travels through the default
 * centre to the mock, and clicks are simulated by asking the mock to emit ActionInvoked. Each test
 * then reads only its own part of the mock's log, starting at the offset saved in SetUp. Further
 * tests cover the shared delegate, which forwards centre callbacks per identifier to registered
 * delegates, as well as identifier equality and explicit centres on buses of their own.
 */
#include "LocalZone.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "plugins/OSKFreedesktopNotificationServer.h"
#include "plugins/OSKUserNotification.h"
#include "plugins/OSKUserNotificationCenter.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "plugins/TLUserNotificationCenterDelegate.h"

#include <QCoreApplication>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLocale>
#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>

// This program stands for the agent application: the warning's text comes from the bundle of this class.
class TLUserAgentController : public QObject
{};
// Registers the controller class with the class registry included above, so this test program can
// stand in for the agent application.
OSK_REGISTER_CLASS(TLUserAgentController)

namespace {

// The well-known bus name and object path of the freedesktop notification service, which the mock
// server claims on the private bus.
const QString notifications = QStringLiteral("org.freedesktop.Notifications");
const QString notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// Sets nothing but the identifier, because both the delegate's lookup and notification equality
// are keyed on it alone.
OSKUserNotification notificationWithIdentifier(const std::optional<QString> &identifier)
{
    OSKUserNotification notification;
    notification.setIdentifier(identifier);
    return notification;
}

// Hears the forwarded callbacks and answers `present` when asked whether to show.
class Recorder : public QObject, public TLUserNotificationCenterDelegateDelegate
{
public:
    // Returning true tells the shared delegate that this object answered the callback.
    bool userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &,
                                                      const OSKUserNotification &) override
    {
        ++delivered;
        return true;
    }
    bool userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &,
                                                       const OSKUserNotification &) override
    {
        ++activated;
        return true;
    }
    // The call is counted even when present is false, so tests can tell whether this delegate was
    // asked at all.
    std::optional<bool> userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &,
                                                                        const OSKUserNotification &) override
    {
        ++asked;
        return present;
    }

    int delivered = 0;
    int activated = 0;
    int asked = 0;
    bool present = false;
};

// Polls the condition while processing events in slices of up to 20 ms, so D-Bus replies and
// signals can arrive meanwhile. It returns false once timeoutMs has passed, 5 s by default.
bool spinUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The default centre is on the session bus, which a process binds at its first use: one private bus with
// a notification server that offers actions serves every test of this program.
class TLUserNotificationTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sessionBus = new PrivateDBus(PrivateDBus::Role::SessionBus);
        // When the bus is invalid, the mock is never started and serverStarted stays false; SetUp
        // asserts this flag, so every test then fails cleanly instead of crashing.
        serverStarted = sessionBus->isValid() &&
                        sessionBus->startTemplate(
                            QStringLiteral("notification_daemon"), notifications,
                            QJsonObject{{QStringLiteral("capabilities"), QStringLiteral("body actions")}});
        // Touched only after the private bus exists, so the process's first use, which fixes its
        // session bus, lands on the private bus.
        QDBusConnection::sessionBus();
    }

    static void TearDownTestSuite()
    {
        // The bus is owned through a raw static pointer, so it is deleted here and reset to null.
        delete sessionBus;
        sessionBus = nullptr;
    }

    // Tests share the server: each leaves nothing shown and reads only its own part of the server's log.
    void TearDown() override
    {
        // _agent is null when SetUp stopped early, or when a test moved it into a worker, as the
        // worker-thread test does.
        if (_agent)
            _agent->stopAnticipation();
        // Undoes the en_US default set in SetUp and any locale a test chose, so later tests start
        // from the system locale.
        QLocale::setDefault(QLocale::system());
    }

    void SetUp() override
    {
        ASSERT_TRUE(serverStarted);
        ASSERT_TRUE(_root.isValid());
        // Makes the log file's folder under the temporary root, so log lines written by the kit
        // land inside it.
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        _agent = TLPlugInLoader::userAgentPlugIn(
            OSKBundle::bundleWithPath(QStringLiteral(PLUGINS_DIR "/Complete.tlplugin")));
        ASSERT_NE(_agent, nullptr);
        _agent->setCalendarDate(_date);
        // Saves the mock log's current length; notifyCalls and closeCalls read only what comes
        // after it.
        _logStart = sessionBus->mockLog(notifications).size();
    }

    // Keeps every log line that contains " Notify ", which the mock writes once per Notify call.
    static QList<QByteArray> notifyCallsIn(const QByteArray &log)
    {
        QList<QByteArray> calls;
        for (const QByteArray &line : log.split('\n')) {
            if (line.contains(" Notify "))
                calls << line;
        }
        return calls;
    }

    QList<QByteArray> notifyCalls() const
    {
        return notifyCallsIn(sessionBus->mockLog(notifications).mid(_logStart));
    }
    int closeCalls() const
    {
        return sessionBus->mockLog(notifications).mid(_logStart).count(" CloseNotification ");
    }

    // The mock numbers its notifications from 1 in the order it shows them, none being replaced here.
    static uint lastShownId() { return uint(notifyCallsIn(sessionBus->mockLog(notifications)).size()); }

    // Has the mock emit ActionInvoked (signature "us": the id and the action key "action"). A
    // normal reply means only that the signal was sent, not that it was handled, so callers wait
    // afterwards with spinUntil.
    static bool click(uint id)
    {
        return sessionBus
                   ->callMock(notifications, notificationsPath, QStringLiteral("EmitSignal"),
                              {notifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                               QVariantList{QVariant::fromValue(QDBusVariant(id)),
                                            QVariant::fromValue(QDBusVariant(QStringLiteral("action")))}})
                   .type() == QDBusMessage::ReplyMessage;
    }

    static inline PrivateDBus *sessionBus = nullptr;
    static inline bool serverStarted = false;
    // The user's clock, on which the warning tells the time: the zone of the occurrence's date here.
    LocalZone _zone{"Europe/Paris"};
    TemporaryRoot _root;
    qsizetype _logStart = 0;
    std::shared_ptr<TLUserAgentPlugIn> _agent;
    // 23:00 on 17 May 2024 in Paris, which is UTC+2 in May, so the same moment is 21:00 UTC.
    const QDateTime _date{QDate(2024, 5, 17), QTime(23, 0), QTimeZone("Europe/Paris")};
    // Joins the bundle's identifier with that moment written in UTC, 21:00:00.000Z, so any date
    // for the same moment gives the same identifier.
    const QString _identifier = QStringLiteral("<com.tarnoly.test.Complete>|<2024-05-17T21:00:00.000Z>");
};

} // namespace

TEST_F(TLUserNotificationTest, TheWarningIsDeliveredClickedAndWithdrawn)
{
    // "Alert" without "Delay before alert" is a lead time of 0, which still warns.
    _agent->setParameters(QVariantMap{{QStringLiteral("Alert"), 1}});
    // With a lead time of 0, anticipating delivers the warning straight away, which the checks
    // below read back from the default centre.
    _agent->anticipateBeforeSelfAction();

    const QList<OSKUserNotification> shown =
        OSKUserNotificationCenter::defaultUserNotificationCenter().deliveredNotifications();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].identifier(), _identifier);
    EXPECT_EQ(shown[0].title(), QStringLiteral("Complete Action"));
    // The agent's table gives the sentence, the user's locale the medium date and the short time.
    const QString sentence = QStringLiteral("The scheduled action starts on May 17, 2024, %1.")
                                 .arg(QLocale().toString(QTime(23, 0), QLocale::ShortFormat));
    EXPECT_EQ(shown[0].informativeText(), sentence);
    EXPECT_EQ(shown[0].actionButtonTitle(), QStringLiteral("Cancel"));
    // Set by the agent when the centre's delivery callback reaches it through the shared delegate.
    EXPECT_EQ(_agent->property("delivered").toString(), _identifier);

    const QList<QByteArray> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 1);
    // Checks the title, the body, the actions list pairing the key "action" with the button title,
    // and the urgency hint in the single Notify line.
    for (const QByteArray &part : {QByteArray("\"Complete Action\""), sentence.toUtf8(),
                                   QByteArray("[\"action\", \"Cancel\"]"), QByteArray("{\"urgency\": 2}")})
        EXPECT_TRUE(calls[0].contains(part)) << part.constData() << " missing from " << calls[0].constData();

    // The warning is the last notification shown, so its id is the current count of Notify calls.
    ASSERT_TRUE(click(lastShownId()));
    EXPECT_TRUE(spinUntil([&] { return _agent->property("activated").toString() == _identifier; }));

    // Until anticipation stops, the agent returns a reference to one and the same object.
    OSKUserNotification *first = &_agent->userNotification();
    EXPECT_EQ(&_agent->userNotification(), first);
    // Stopping closes the shown warning exactly once and drops the agent's notification object.
    _agent->stopAnticipation();
    EXPECT_EQ(closeCalls(), 1);
    EXPECT_FALSE(_agent->hasUserNotification());
    EXPECT_TRUE(
        OSKUserNotificationCenter::defaultUserNotificationCenter().deliveredNotifications().isEmpty());
    // A new warning object is made afresh.
    EXPECT_EQ(_agent->userNotification().identifier(), _identifier);
    EXPECT_TRUE(_agent->userNotification().informativeText().isEmpty());
}

TEST_F(TLUserNotificationTest, NoAlertShowsNothing)
{
    // Alert is 0 while a delay is set, so neither anticipating nor a direct show may send a Notify
    // call.
    _agent->setParameters(
        QVariantMap{{QStringLiteral("Alert"), 0}, {QStringLiteral("Delay before alert"), 600}});
    _agent->anticipateBeforeSelfAction();
    _agent->showUserNotification();
    EXPECT_TRUE(notifyCalls().isEmpty());
    EXPECT_FALSE(_agent->hasUserNotification());
}

TEST_F(TLUserNotificationTest, AWarningShownFromAWorkerThreadIsDeliveredByTheMainThread)
{
    _agent->setParameters(
        QVariantMap{{QStringLiteral("Alert"), 1}, {QStringLiteral("Delay before alert"), 60}});
    // Watches the agent without owning it, so the test can later see whether something else kept
    // it alive.
    const std::weak_ptr<TLUserAgentPlugIn> watched = _agent;
    // The worker holds the last share of its owner, as the agent's request does, and lets it go.
    std::unique_ptr<QThread> worker(QThread::create([agent = std::move(_agent)]() mutable {
        agent->anticipateBeforeSelfAction();
        agent.reset();
    }));
    worker->start();
    // spinUntil keeps the main thread processing events while the worker runs, so the delivery it
    // posts can happen there.
    EXPECT_TRUE(spinUntil([&] { return worker->isFinished(); }));
    EXPECT_EQ(notifyCalls().size(), 1);

    // The shared delegate keeps the object, so a later click still reaches it.
    const std::shared_ptr<TLUserAgentPlugIn> agent = watched.lock();
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->property("delivered").toString(), _identifier);
    ASSERT_TRUE(click(lastShownId()));
    EXPECT_TRUE(spinUntil([&] { return agent->property("activated").toString() == _identifier; }));
    agent->stopAnticipation();
}

TEST_F(TLUserNotificationTest, TheWarningShowsTheLocalTimeOfADateThatCameInUtc)
{
    // Requests carry the date in a property list, which reads it back in UTC.
    const std::optional<QVariant> received = OSKPropertyList::fromData(
        OSKPropertyList::toData(QVariantList{_date}, OSKPropertyList::Format::Binary));
    ASSERT_TRUE(received);
    const QDateTime date = received->toList().value(0).toDateTime();
    ASSERT_EQ(date.timeSpec(), Qt::UTC);
    // QDateTime equality compares moments, so a UTC value equals the Paris one.
    ASSERT_EQ(date, _date);

    // 23:00 in Paris is 06:00 the next morning for a user in Tokyo.
    const LocalZone tokyo("Asia/Tokyo");
    _agent->setCalendarDate(date);
    _agent->setParameters(QVariantMap{{QStringLiteral("Alert"), 1}});
    _agent->showUserNotification();
    const QList<OSKUserNotification> shown =
        OSKUserNotificationCenter::defaultUserNotificationCenter().deliveredNotifications();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].informativeText(), QStringLiteral("The scheduled action starts on May 18, 2024, %1.")
                                              .arg(QLocale().toString(QTime(6, 0), QLocale::ShortFormat)));
    // The same moment gives the identifier that the Paris date gives.
    EXPECT_EQ(shown[0].identifier(), _identifier);
}

// Some short formats carry seconds (the C locale's "HH:mm:ss"): a warning names the minute only.
TEST_F(TLUserNotificationTest, TheWarningsTimeHasNoSeconds)
{
    struct Case
    {
        const char *locale;
        QString time;
    };
    // In en_US, 23:00 reads as 11:00 on a 12-hour clock; the other locales keep 23:00.
    for (const Case &c : {Case{"C", QStringLiteral("23:00")}, Case{"en_US", QStringLiteral("11:00")},
                          Case{"fr_FR", QStringLiteral("23:00")}, Case{"de_DE", QStringLiteral("23:00")}}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        const QString text = TLUserAgentPlugIn::dateText(_date);
        // The time must end the text or be followed by a space, as before an AM/PM marker.
        EXPECT_TRUE(text.endsWith(c.time) || text.contains(c.time + QLatin1Char(' '))) << qPrintable(text);
        // A colon straight after the minutes would mean the seconds were kept.
        EXPECT_FALSE(text.contains(c.time + QLatin1Char(':'))) << qPrintable(text);
    }
}

TEST_F(TLUserNotificationTest, ANotificationNobodyRegisteredIsPresentedAndItsClickReachesNobody)
{
    TLUserNotificationCenterDelegate &shared = TLUserNotificationCenterDelegate::sharedInstance();
    OSKUserNotificationCenter &centre = OSKUserNotificationCenter::defaultUserNotificationCenter();
    // Registered for other identifiers: the bystander would refuse whatever it were asked to show, and
    // the witness's click tells when the clicks sent before it have been handled.
    const auto bystander = std::make_shared<Recorder>();
    // The bystander answers false whenever it is asked, so it must never be consulted for an
    // identifier it did not register.
    shared.setDelegateForUserNotification(bystander, notificationWithIdentifier(QStringLiteral("bystander")));
    const auto witness = std::make_shared<Recorder>();
    witness->present = true;
    OSKUserNotification witnessed = notificationWithIdentifier(QStringLiteral("witness"));
    witnessed.setTitle(QStringLiteral("Witness"));
    shared.setDelegateForUserNotification(witness, witnessed);

    OSKUserNotification stranger = notificationWithIdentifier(QStringLiteral("stranger"));
    stranger.setTitle(QStringLiteral("Stranger"));
    // For an identifier nobody registered, the shared delegate answers that the notification may
    // be shown.
    EXPECT_TRUE(shared.userNotificationCenterShouldPresentNotification(centre, stranger));
    ASSERT_TRUE(centre.deliverNotification(stranger));
    // Read right after each delivery, so each notification gets the id the mock gave it.
    const uint strangerId = lastShownId();
    ASSERT_TRUE(centre.deliverNotification(witnessed));
    const uint witnessId = lastShownId();
    const QList<QByteArray> calls = notifyCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].contains("Stranger"));

    ASSERT_TRUE(click(strangerId));
    ASSERT_TRUE(click(witnessId + 77)); // somebody else's notification
    ASSERT_TRUE(click(witnessId));
    // Signals arrive in order: once the witness has its click, the two before it were handled.
    EXPECT_TRUE(spinUntil([&] { return witness->activated > 0; }));
    EXPECT_EQ(witness->activated, 1);
    // Delivering the witness reached its delegate exactly once.
    EXPECT_EQ(witness->delivered, 1);
    // The sum is 0 only if none of the bystander's three callbacks ran, including the question
    // about showing.
    EXPECT_EQ(bystander->asked + bystander->delivered + bystander->activated, 0);
    // Leaves nothing shown on the shared server for the tests that follow.
    centre.removeDeliveredNotification(stranger);
    centre.removeDeliveredNotification(witnessed);
}

TEST(TLUserNotificationCenterDelegate, ForwardsByIdentifierToWhoeverAnswers)
{
    TLUserNotificationCenterDelegate &shared = TLUserNotificationCenterDelegate::sharedInstance();
    OSKUserNotificationCenter &centre = OSKUserNotificationCenter::defaultUserNotificationCenter();
    // The default centre reports its callbacks to the shared instance.
    EXPECT_EQ(centre.delegate(), &shared);

    auto recorder = std::make_shared<Recorder>();
    // Registered, but answers none of the callbacks.
    auto deaf = std::make_shared<TLUserNotificationCenterDelegateDelegate>();
    shared.setDelegateForUserNotification(recorder, notificationWithIdentifier(QStringLiteral("one")));
    shared.setDelegateForUserNotification(deaf, notificationWithIdentifier(QStringLiteral("two")));
    // Saved so the test can later prove that registering again does not add an entry.
    const qsizetype entries = shared.mapTable().size();

    // Another object with the same identifier is the same notification.
    const OSKUserNotification one = notificationWithIdentifier(QStringLiteral("one"));
    shared.userNotificationCenterDidDeliverNotification(centre, one);
    shared.userNotificationCenterDidActivateNotification(centre, one);
    // The recorder answers with its present flag, which is false, and the shared delegate passes
    // that answer on.
    EXPECT_FALSE(shared.userNotificationCenterShouldPresentNotification(centre, one));
    EXPECT_EQ(recorder->delivered, 1);
    EXPECT_EQ(recorder->activated, 1);
    EXPECT_EQ(recorder->asked, 1);

    const OSKUserNotification two = notificationWithIdentifier(QStringLiteral("two"));
    shared.userNotificationCenterDidActivateNotification(centre, two);
    // The deaf delegate answers nothing, so the shared delegate falls back to showing, as it also
    // does for an unregistered identifier and for a notification with none.
    EXPECT_TRUE(shared.userNotificationCenterShouldPresentNotification(centre, two));
    EXPECT_TRUE(shared.userNotificationCenterShouldPresentNotification(
        centre, notificationWithIdentifier(QStringLiteral("three"))));
    EXPECT_TRUE(shared.userNotificationCenterShouldPresentNotification(
        centre, notificationWithIdentifier(std::nullopt)));
    // The click on "two" went to the deaf delegate, not to the recorder.
    EXPECT_EQ(recorder->activated, 1);

    // Registering again for an equal notification replaces the entry.
    auto second = std::make_shared<Recorder>();
    second->present = true;
    shared.setDelegateForUserNotification(second, one);
    EXPECT_EQ(shared.mapTable().size(), entries);
    EXPECT_TRUE(shared.userNotificationCenterShouldPresentNotification(centre, one));
    // Only the new delegate is asked now, while the replaced recorder keeps its old count.
    EXPECT_EQ(second->asked, 1);
    EXPECT_EQ(recorder->asked, 1);

    // The map keeps its delegate alive after everybody else let it go.
    const std::weak_ptr<Recorder> dropped = recorder;
    // After the move, the map's entry holds the only share of the recorder, so the weak pointer
    // stays alive only because of it.
    shared.setDelegateForUserNotification(std::move(recorder), one);
    ASSERT_FALSE(dropped.expired());
    shared.userNotificationCenterDidActivateNotification(centre, one);
    // The count goes from the 1 set earlier to 2.
    EXPECT_EQ(dropped.lock()->activated, 2);
}

namespace {

// Registers another delegate for its own notification from its click callback, which drops the map's
// share of it, the last one.
class SelfReplacing : public TLUserNotificationCenterDelegateDelegate
{
public:
    ~SelfReplacing() override { destroyed = true; }

    bool userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &,
                                                       const OSKUserNotification &notification) override
    {
        // Replacing the entry drops the map's share of this object, the last one, while this very
        // callback is still running.
        TLUserNotificationCenterDelegate::sharedInstance().setDelegateForUserNotification(
            std::make_shared<TLUserNotificationCenterDelegateDelegate>(), notification);
        // Only statics from here on: a destroyed object's members would be gone.
        aliveAfterReplacement = !destroyed;
        return true;
    }

    // Statics, because the object's own members may already be destroyed when these are read.
    static inline bool destroyed = false;
    static inline bool aliveAfterReplacement = false;
};

} // namespace

TEST(TLUserNotificationCenterDelegate, ACallbackKeepsItsDelegateAliveUntilItReturns)
{
    TLUserNotificationCenterDelegate &shared = TLUserNotificationCenterDelegate::sharedInstance();
    const OSKUserNotification replaced = notificationWithIdentifier(QStringLiteral("replaced"));
    // make_shared's result goes straight into the map, so the map holds the only share of this
    // delegate.
    shared.setDelegateForUserNotification(std::make_shared<SelfReplacing>(), replaced);
    shared.userNotificationCenterDidActivateNotification(
        OSKUserNotificationCenter::defaultUserNotificationCenter(), replaced);
    // True only if the shared delegate kept its own share of the delegate for the duration of the
    // call.
    EXPECT_TRUE(SelfReplacing::aliveAfterReplacement);
    // Once that share went away after the callback returned, the delegate was destroyed.
    EXPECT_TRUE(SelfReplacing::destroyed);
}

TEST(OSKUserNotification, IsEqualExactlyWhenBothIdentifiersAreEqual)
{
    // Comparison is case-sensitive, two empty identifiers are equal, and a missing identifier
    // equals nothing, not even another missing one.
    const struct
    {
        std::optional<QString> left, right;
        bool equal;
    } cases[] = {{QStringLiteral("a"), QStringLiteral("a"), true},
                 {QStringLiteral("a"), QStringLiteral("A"), false},
                 {QStringLiteral(""), QStringLiteral(""), true},
                 {QStringLiteral("a"), std::nullopt, false},
                 {std::nullopt, std::nullopt, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(
            notificationWithIdentifier(c.left).isEqualToUserNotification(notificationWithIdentifier(c.right)),
            c.equal);
        // Each case is checked in both directions, so the comparison must also be symmetric.
        EXPECT_EQ(
            notificationWithIdentifier(c.right).isEqualToUserNotification(notificationWithIdentifier(c.left)),
            c.equal);
    }
}

// Explicit centres on buses of their own: the default centre is not involved.

TEST(OSKUserNotificationCenter, AServerWithoutActionsGetsNoButton)
{
    PrivateDBus bus(PrivateDBus::Role::SessionBus);
    ASSERT_TRUE(bus.isValid());
    // Started without a capabilities argument, so this mock offers no actions.
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), notifications));
    // A centre bound to this bus only; the default centre and the suite's shared bus are not
    // touched.
    OSKUserNotificationCenter centre(std::make_unique<OSKFreedesktopNotificationServer>(bus.connection()));
    OSKUserNotification warning = notificationWithIdentifier(QStringLiteral("w"));
    warning.setTitle(QStringLiteral("Warning"));
    warning.setActionButtonTitle(QStringLiteral("Cancel"));
    ASSERT_TRUE(centre.deliverNotification(warning));
    const QByteArray log = bus.mockLog(notifications);
    EXPECT_TRUE(log.contains("Warning"));
    // With no actions offered, the button title must not reach the server at all.
    EXPECT_FALSE(log.contains("Cancel")) << log.constData();

    // Showing it again replaces it rather than adding a second one.
    ASSERT_TRUE(centre.deliverNotification(warning));
    EXPECT_EQ(centre.deliveredNotifications().size(), 1);
}

namespace {

// A platform-level delegate that refuses to let anything be shown.
class Gatekeeper : public OSKUserNotificationCenterDelegate
{
public:
    void userNotificationCenterDidDeliverNotification(OSKUserNotificationCenter &,
                                                      const OSKUserNotification &) override
    {
        ++delivered;
    }
    void userNotificationCenterDidActivateNotification(OSKUserNotificationCenter &,
                                                       const OSKUserNotification &) override
    {}
    bool userNotificationCenterShouldPresentNotification(OSKUserNotificationCenter &,
                                                         const OSKUserNotification &) override
    {
        // Refusing every notification means deliverNotification must stop before contacting the
        // server.
        return false;
    }
    int delivered = 0;
};

} // namespace

TEST(OSKUserNotificationCenter, TheDelegateIsAskedBeforeAnythingIsShown)
{
    PrivateDBus bus(PrivateDBus::Role::SessionBus);
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("notification_daemon"), notifications));
    OSKUserNotificationCenter centre(std::make_unique<OSKFreedesktopNotificationServer>(bus.connection()));
    Gatekeeper gatekeeper;
    centre.setDelegate(&gatekeeper);
    // deliverNotification returns false when its delegate refuses the notification.
    EXPECT_FALSE(centre.deliverNotification(notificationWithIdentifier(QStringLiteral("kept back"))));
    EXPECT_FALSE(bus.mockLog(notifications).contains(" Notify "));
    // A refused notification also produces no delivery callback.
    EXPECT_EQ(gatekeeper.delivered, 0);
}

TEST(OSKUserNotificationCenter, WithoutAServerOrABusDeliveryFailsWithALogLine)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
    PrivateDBus bus(PrivateDBus::Role::SessionBus);
    ASSERT_TRUE(bus.isValid());
    // The bus works, but nothing owns the notifications name on it.
    OSKUserNotificationCenter noServer(std::make_unique<OSKFreedesktopNotificationServer>(bus.connection()));
    OSKUserNotificationCenter noBus(
        std::make_unique<OSKFreedesktopNotificationServer>(QDBusConnection(QStringLiteral("not connected"))));
    for (OSKUserNotificationCenter *centre : {&noServer, &noBus}) {
        EXPECT_FALSE(centre->deliverNotification(notificationWithIdentifier(QStringLiteral("lost"))));
        EXPECT_TRUE(centre->deliveredNotifications().isEmpty());
        // Removing a notification that was never delivered is exercised on both centres as well.
        centre->removeDeliveredNotification(notificationWithIdentifier(QStringLiteral("lost")));
    }
    // Exactly two lines, one from each failed delivery; the removals add no line with this text.
    EXPECT_EQ(QString::fromUtf8(root.read(OSKPaths::logFile))
                  .count(QStringLiteral("Cannot deliver the user notification lost")),
              2);
}
