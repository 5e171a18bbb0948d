/*
 * Tests the D-Bus notification center on a private session bus. The posting center uses the bus's
 * own connection. SetUp gives the receiving center a separately named connection, so it is another
 * client of the bus, as a separate process would be. receiveUntilMarker installs a catch-all
 * observer, runs the test's posts, then posts a marker last and waits for it. The tests rely on
 * signals from one connection arriving in the order sent, so everything posted earlier has been
 * delivered by then, and no fixed sleeps are needed.
 */
#include "ipc/OSKDistributedNotificationCenter.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

const QString announcement = QStringLiteral("com.tarnoly.test.Announcement");
const QString other = QStringLiteral("com.tarnoly.test.Other");
const QString agentTag = QStringLiteral("com.tarnoly.UserAgent");

// The receiving side runs on a connection of its own, as another process would.
class OSKDistributedNotificationCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_bus.isValid());
        // Each test uses a new connection name, since a named connection stays registered until
        // disconnectFromBus and could otherwise be reused.
        static std::atomic<int> counter{0};
        _receiverName = QStringLiteral("receiver-%1").arg(++counter);
        _receiverConnection = QDBusConnection::connectToBus(_bus.address(), _receiverName);
        ASSERT_TRUE(_receiverConnection.isConnected());
        _poster = std::make_unique<OSKDistributedNotificationCenter>(_bus.connection());
        _receiver = std::make_unique<OSKDistributedNotificationCenter>(_receiverConnection);
    }
    // The receiving center is destroyed before its connection is disconnected.
    void TearDown() override
    {
        _receiver.reset();
        QDBusConnection::disconnectFromBus(_receiverName);
    }

    // Collects what the receiver hears until `marker` (posted last) arrives.
    QList<OSKNotification> receiveUntilMarker(const std::function<void()> &post)
    {
        const QString marker = QStringLiteral("com.tarnoly.test.Marker");
        QList<OSKNotification> received;
        bool markerSeen = false;
        // An empty name observes every notification, so the marker and all others reach this one
        // callback.
        EXPECT_TRUE(_receiver->addObserver(QString(), [&](const OSKNotification &notification) {
            if (notification.name() == marker)
                markerSeen = true;
            else
                received << notification;
        }));
        post();
        EXPECT_TRUE(_poster->widePostNotificationName(marker));
        EXPECT_TRUE(waitUntil([&] { return markerSeen; }));
        return received;
    }

    PrivateDBus _bus{PrivateDBus::Role::SessionBus};
    QString _receiverName;
    // Holds an unconnected placeholder until SetUp assigns the real connection.
    QDBusConnection _receiverConnection{QString()};
    std::unique_ptr<OSKDistributedNotificationCenter> _poster;
    std::unique_ptr<OSKDistributedNotificationCenter> _receiver;
};

} // namespace

TEST_F(OSKDistributedNotificationCenterTest, CarriesNameObjectAndUserInfoWithTheirTypes)
{
    // A date with a +2 h offset and 250 ms, plus nested dictionaries, lists, numbers, booleans and
    // bytes, so each type must survive the bus.
    const QVariantMap userInfo{
        {QStringLiteral("Schedule Date"),
         QDateTime(QDate(2026, 12, 10), QTime(8, 30, 15, 250), QTimeZone(3600 * 2))},
        {QStringLiteral("Schedule Parameters"),
         QVariantMap{{QStringLiteral("Alert"), qint64(1)},
                     {QStringLiteral("Delay before alert"), 2.5},
                     {QStringLiteral("Enabled"), true},
                     {QStringLiteral("Applications"),
                      QVariantList{QStringLiteral("Mail"), qint64(-3), QVariantList{QByteArray("\0x", 2)}}},
                     {QStringLiteral("Empty"), QVariantMap()}}},
    };
    const QList<OSKNotification> posted{
        OSKNotification(announcement, agentTag, userInfo),
        OSKNotification(announcement),                       // neither object nor user info
        OSKNotification(other, std::nullopt, QVariantMap()), // an empty dictionary is not none
    };

    const QList<OSKNotification> received = receiveUntilMarker([&] {
        for (const OSKNotification &notification : posted)
            EXPECT_TRUE(_poster->widePostNotification(notification));
    });
    // Same count and same order as posted, and each received notification equal to its original.
    ASSERT_EQ(received.size(), posted.size());
    for (qsizetype i = 0; i < posted.size(); ++i)
        EXPECT_EQ(received.at(i), posted.at(i)) << "notification " << i;
    EXPECT_EQ(received.at(0).userInfo()->value(QStringLiteral("Schedule Date")).toDateTime(),
              userInfo.value(QStringLiteral("Schedule Date")).toDateTime()); // to the millisecond
}

TEST_F(OSKDistributedNotificationCenterTest, ObserversChooseNameAndObjectAndCanBeRemoved)
{
    QStringList log;
    // The first observer takes "announcement" with any object, the second only with agentTag, and
    // the third is removed before anything is posted.
    ASSERT_TRUE(
        _receiver->addObserver(announcement, [&](const OSKNotification &) { log << u"announcement"_qs; }));
    ASSERT_TRUE(_receiver->addObserver(
        announcement, [&](const OSKNotification &) { log << u"announcement to agent"_qs; }, agentTag));
    const std::optional<OSKDistributedNotificationCenter::Token> removed =
        _receiver->addObserver(other, [&](const OSKNotification &) { log << u"removed"_qs; });
    ASSERT_TRUE(removed);
    _receiver->removeObserver(*removed);

    // The plain announcement reaches only the first observer. The one with agentTag reaches the
    // first two. The "other" post reaches nobody, because its observer was removed, giving two
    // "announcement" entries and one "announcement to agent".
    receiveUntilMarker([&] {
        EXPECT_TRUE(_poster->widePostNotificationName(announcement));
        EXPECT_TRUE(_poster->widePostNotificationName(announcement, agentTag));
        EXPECT_TRUE(_poster->widePostNotificationName(other, agentTag));
    });
    // Sorting removes any dependence on the order in which observers are called for one
    // notification.
    log.sort();
    EXPECT_EQ(log, (QStringList{u"announcement"_qs, u"announcement"_qs, u"announcement to agent"_qs}));
}

TEST_F(OSKDistributedNotificationCenterTest, IgnoresMalformedSignalsFromOtherProcesses)
{
    // Sends a signal on the center's own path, interface and name, but with whatever arguments the
    // case gives.
    const auto raw = [this](const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createSignal(OSKDistributedNotificationCenter::objectPath,
                                                          OSKDistributedNotificationCenter::interfaceName,
                                                          OSKDistributedNotificationCenter::signalName);
        message.setArguments(arguments);
        EXPECT_TRUE(_bus.connection().send(message));
    };
    const QList<OSKNotification> received = receiveUntilMarker([&] {
        raw({announcement, QString()});                             // too few arguments
        raw({announcement, QString(), QStringLiteral("not data")}); // wrong type
        raw({announcement, QString(), QByteArray("no property list")});
        raw({announcement, QString(), QByteArray("<plist><array/></plist>")}); // not a dictionary
        raw({QString(), QString(), QByteArray()});                             // no name
    });
    // None of the malformed signals may reach an observer, though the marker sent after them does.
    EXPECT_TRUE(received.isEmpty()) << received.size() << " got through, first "
                                    << qPrintable(received.value(0).name());
}

TEST(OSKDistributedNotificationCenter, RefusesWhatItCannotPost)
{
    // A bus address that cannot be reached makes both posting and observing fail.
    OSKDistributedNotificationCenter noBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), u"no bus"_qs));
    EXPECT_FALSE(noBus.widePostNotificationName(announcement, agentTag));
    EXPECT_FALSE(noBus.addObserver(announcement, [](const OSKNotification &) {}));
    QDBusConnection::disconnectFromBus(u"no bus"_qs);

    PrivateDBus bus(PrivateDBus::Role::SessionBus);
    ASSERT_TRUE(bus.isValid());
    OSKDistributedNotificationCenter center(bus.connection());
    // A post without a name, user info holding an invalid value, and an empty callback are each
    // refused. The last post succeeds, showing the refusals come from the input and not from the
    // bus.
    EXPECT_FALSE(center.widePostNotificationName(QString(), agentTag));
    EXPECT_FALSE(center.widePostNotificationName(announcement, agentTag,
                                                 QVariantMap{{QStringLiteral("Nothing"), QVariant()}}));
    EXPECT_FALSE(center.addObserver(announcement, OSKDistributedNotificationCenter::Callback()));
    EXPECT_TRUE(center.widePostNotificationName(announcement, agentTag));
}
