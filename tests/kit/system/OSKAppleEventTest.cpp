/*
 * Tests OSKAppleEvent, whose parameters are typed entries stored in a byte record under
 * four-character keywords, and OSKAppleEventManager, which sends events and dispatches received
 * ones to observer slots registered per event class and ID. Reads that fail, and records whose
 * lengths overrun their data, are expected to give empty values or an error code. LoggedRoot sends
 * the kit's log file into a temporary root so tests can check the lines written.
 */
#include "system/OSKAppleEvent.h"
#include "foundation/OSKPaths.h"
#include "system/OSKAppleEventManager.h"

#include "TemporaryRoot.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <limits>

namespace {

// OSKFourCharCode packs four characters into a quint32 at compile time; these two keywords are
// reused throughout.
constexpr quint32 keyA = OSKFourCharCode("kaaa");
constexpr quint32 keyB = OSKFourCharCode("kbbb");

OSKAppleEvent newEvent(quint32 eventClass = OSKFourCharCode("TlTs"),
                       quint32 eventID = OSKFourCharCode("test"))
{
    return OSKAppleEvent::appleEventWithEventClass(eventClass, eventID, OSKFourCharCode("TNLY"));
}

class Observer : public QObject
{
    Q_OBJECT

public:
    int calls = 0;
    qint64 seen = 0;

public Q_SLOTS:
    // Called through its name, "handle". It reads keyA into seen and writes "handled" under keyB
    // in the reply, which the routing test reads back.
    void handle(OSKAppleEvent *event, OSKAppleEvent *reply)
    {
        ++calls;
        seen = event->longValueForKeyword(keyA);
        reply->setString(QStringLiteral("handled"), keyB);
    }
};

// The log lines written while the object lives, in a root of their own.
class LoggedRoot
{
public:
    // The log file's folder is made inside the temporary root, so log() returns only lines written
    // since this object was created.
    LoggedRoot() { _root.makeParent(OSKPaths::logFile); }
    QString log() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }

private:
    TemporaryRoot _root;
};

} // namespace

TEST(OSKAppleEvent, TypedParametersReadBackExactly)
{
    OSKAppleEvent event = newEvent();
    EXPECT_EQ(event.eventClass(), OSKFourCharCode("TlTs"));
    EXPECT_EQ(event.eventID(), OSKFourCharCode("test"));

    // The extremes and a value wider than 32 bits prove that all 64 bits survive the round trip.
    for (const qint64 value : {qint64(0), qint64(-1), std::numeric_limits<qint64>::max(),
                               std::numeric_limits<qint64>::min(), qint64(0x123456789A)}) {
        event.setLongValue(value, keyA);
        EXPECT_EQ(event.longValueForKeyword(keyA), value);
    }
    event.setShortValue(-12345, keyB);
    EXPECT_EQ(event.shortValueForKeyword(keyB), -12345);

    // Non-ASCII characters must come back unchanged.
    const QString text = QStringLiteral("Éteindre à 23 h ✓");
    event.setString(text, OSKFourCharCode("text"));
    EXPECT_EQ(event.stringValueForKeyword(OSKFourCharCode("text")), text);

    // The length of 9 is passed explicitly, so the bytes after the embedded zero are kept.
    const QByteArray data("\x00\x01\xff zero\x00", 9);
    event.setData(data, OSKFourCharCode("blob"));
    EXPECT_EQ(event.dataValueForKeyword(OSKFourCharCode("blob")), data);
    event.setData(QByteArray(), OSKFourCharCode("none"));
    EXPECT_EQ(event.dataValueForKeyword(OSKFourCharCode("none")), QByteArray());
}

// A text is followed in the record by another parameter: reading it must stop at its own size.
TEST(OSKAppleEvent, ReadingATextStopsAtItsSize)
{
    OSKAppleEvent event = newEvent();
    event.setString(QStringLiteral("abc"), keyA);
    event.setString(QStringLiteral("neighbour"), keyB);
    // Puts two more parameters after keyA's text, so reading it past its own size would run into
    // them.
    event.setLongValue(-1, OSKFourCharCode("more"));
    EXPECT_EQ(event.stringValueForKeyword(keyA), QStringLiteral("abc"));
    // Rewriting keyA with an empty text must leave the following keyB entry readable.
    event.setString(QString(), keyA);
    EXPECT_EQ(event.stringValueForKeyword(keyA), QString());
    EXPECT_EQ(event.stringValueForKeyword(keyB), QStringLiteral("neighbour"));
}

TEST(OSKAppleEvent, FailedReadsGiveEmptyValues)
{
    OSKAppleEvent event = newEvent();
    event.setString(QStringLiteral("12"), keyA);
    // Missing keyword, and a parameter of another type.
    EXPECT_EQ(event.longValueForKeyword(keyB), 0);
    // keyA holds text, so a numeric read gives 0 even though the text "12" looks like a number.
    EXPECT_EQ(event.shortValueForKeyword(keyA), 0);
    EXPECT_EQ(event.longValueForKeyword(keyA), 0);
    EXPECT_EQ(event.dataValueForKeyword(keyB), QByteArray());

    // An empty event holds nothing and takes nothing.
    OSKAppleEvent empty = OSKAppleEvent::appleEvent();
    EXPECT_EQ(empty.carbonEvent().descriptorType(), OSKAppleEventRecord::typeNull);
    EXPECT_FALSE(empty.carbonEvent().hasData());
    // The empty event has no record data, so setting a value is silently ignored.
    empty.setLongValue(5, keyA);
    EXPECT_EQ(empty.longValueForKeyword(keyA), 0);
    EXPECT_EQ(empty.eventClass(), 0u);
}

// A record's data may come from outside: a length running past the end is refused, not followed.
TEST(OSKAppleEvent, ACorruptRecordReadsAsEmpty)
{
    QByteArray data = newEvent().carbonEvent().data();
    QByteArray item;
    // The appended entry declares a text of 1000 bytes, but only the 5 bytes of "short" follow it.
    item.append(char(2));
    for (const quint32 word : {keyA, OSKAppleEventRecord::typeText, quint32(1000)}) {
        char bytes[4];
        qToBigEndian(word, bytes);
        item.append(bytes, 4);
    }
    item.append("short");
    OSKAppleEvent event = OSKAppleEvent::appleEventWithCarbonEvent(
        OSKAppleEventRecord(OSKAppleEventRecord::typeAppleEvent, data + item));
    EXPECT_EQ(event.stringValueForKeyword(keyA), QString());
    // The class reading 0 shows that the whole record was refused, not just the damaged parameter.
    EXPECT_EQ(event.eventClass(), 0u);
    qsizetype size = 0;
    // sizeOfParam reports the damage as an error code instead of returning a size.
    EXPECT_EQ(event.carbonEvent().sizeOfParam(keyA, nullptr, &size), OSKAppleEventRecord::errAECorruptData);
}

TEST(OSKAppleEventManager, SendingFailsWithTheLogLineAndNoReply)
{
    // No process has this signature, so every send below must fail.
    EXPECT_EQ(OSKAppleEvent::psnOfProcessWithSignature(OSKFourCharCode("TNLY")), OSKAppleEvent::kNoProcess);
    const LoggedRoot root;
    OSKAppleEventManager &manager = OSKAppleEventManager::sharedInstance();
    EXPECT_FALSE(manager.sendAppleEvent(newEvent(OSKFourCharCode("aevt"), OSKFourCharCode("quit")), true));
    EXPECT_FALSE(
        manager.sendAppleEvent(newEvent(OSKFourCharCode("aevt"), OSKFourCharCode("odoc")), 60, false));
    // The number in parentheses follows the last argument of each send: 1 for the first and 0 for
    // the second.
    EXPECT_TRUE(root.log().contains(QStringLiteral("Could not send AppleEvent 'quit': -600 (1)\n")))
        << qPrintable(root.log());
    EXPECT_TRUE(root.log().contains(QStringLiteral("Could not send AppleEvent 'odoc': -600 (0)\n")))
        << qPrintable(root.log());
}

TEST(OSKAppleEventManager, RoutesByClassAndIdToObserversThatImplementTheirHandler)
{
    OSKAppleEventManager &manager = OSKAppleEventManager::sharedInstance();
    const quint32 routeClass = OSKFourCharCode("Rout");
    Observer first;
    Observer second;
    Observer elsewhere;
    Observer withoutHandler;
    manager.setObserver(&first, "handle", routeClass, OSKFourCharCode("go  "));
    manager.setObserver(&second, "handle", routeClass, OSKFourCharCode("go  "));
    manager.setObserver(&elsewhere, "handle", routeClass, OSKFourCharCode("stop"));
    // No "notImplemented" slot exists on Observer, so this registration must be skipped when
    // events are dispatched.
    manager.setObserver(&withoutHandler, "notImplemented", routeClass, OSKFourCharCode("go  "));
    {
        // Destroyed after registering: skipped, never called.
        Observer gone;
        manager.setObserver(&gone, "handle", routeClass, OSKFourCharCode("go  "));
    }

    OSKAppleEvent event = newEvent(routeClass, OSKFourCharCode("go  "));
    event.setLongValue(42, keyA);
    OSKAppleEventRecord reply = newEvent(OSKFourCharCode("aevt"), OSKFourCharCode("ansr")).carbonEvent();
    // A result of 0 means dispatch succeeded; both "go  " observers ran, and the reply carries
    // what they wrote.
    EXPECT_EQ(manager.dispatchAppleEvent(event.carbonEvent(), &reply), 0);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.seen, 42);
    EXPECT_EQ(elsewhere.calls, 0);
    EXPECT_EQ(withoutHandler.calls, 0);
    EXPECT_EQ(OSKAppleEvent::appleEventWithCarbonEvent(reply).stringValueForKeyword(keyB),
              QStringLiteral("handled"));
}

TEST(OSKAppleEventManager, UnregisteredClassOrIdIsLoggedAndReachesNoObserver)
{
    OSKAppleEventManager &manager = OSKAppleEventManager::sharedInstance();
    const quint32 knownClass = OSKFourCharCode("Knwn");
    Observer observer;
    manager.setObserver(&observer, "handle", knownClass, OSKFourCharCode("reg "));

    const struct
    {
        quint32 eventClass;
        quint32 eventID;
        const char *line;
    } cases[] = {
        {knownClass, OSKFourCharCode("unrg"), "No matching Observers\n"},
        {OSKFourCharCode("Unkn"), OSKFourCharCode("reg "), "No matching IDs\n"},
    };
    for (const auto &c : cases) {
        // A fresh root for each case, so endsWith sees only the line written by this dispatch.
        const LoggedRoot root;
        OSKAppleEvent event = newEvent(c.eventClass, c.eventID);
        OSKAppleEvent reply = OSKAppleEvent::appleEvent();
        manager.dispatchOSKAppleEvent(event, reply);
        EXPECT_TRUE(root.log().endsWith(QLatin1String(c.line))) << qPrintable(root.log());
        EXPECT_EQ(observer.calls, 0);
    }
}

#include "OSKAppleEventTest.moc"
