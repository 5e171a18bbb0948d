/*
 * Tests a notification center in which observers register per notification name and tag, by method
 * name or by callback. Each post runs only the observers whose name and tag match exactly, and
 * runs them on the posting thread before the post returns. A table-driven test covers routing, and
 * the single tests cover replacing and refusing registrations, observers destroyed before or
 * during delivery, registering and posting from inside a delivery, and the shared default center.
 * Observer records every call in a log shared by the test, so the order and count of calls can be
 * checked.
 */
#include "ipc/TLNotificationCenter.h"

#include "foundation/TLNotificationNames.h"

#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Short names for the notification names and tags used most often below.
const QString actEvent = TLNotificationNames::userAgentMustActEvent;
const QString agentTag = TLNotificationNames::userAgentTag;
const QString daemonTag = TLNotificationNames::daemonTag;

// Writes "<objectName>.<method>" into a log shared by all observers of a test, and runs an optional hook
// from its first method so that a test can act during a delivery.
class Observer : public QObject
{
    Q_OBJECT

public:
    Observer(const QString &name, QStringList *log)
        : _log(log)
    {
        setObjectName(name);
    }

    // Runs after the call is recorded, letting a test delete, register or post in the middle of a
    // delivery.
    std::function<void(const OSKNotification &)> hook;
    OSKNotification last;
    // Checked by the thread test to see where the delivery ran.
    QThread *lastThread = nullptr;

    // An invokable method rather than a slot, which the center still accepts.
    Q_INVOKABLE void second(const OSKNotification &notification) { record("second", notification); }
    // Not known to the meta-object system, so a registration naming it is refused.
    void notInvokable(const OSKNotification &notification) { record("notInvokable", notification); }

public Q_SLOTS:
    void first(const OSKNotification &notification)
    {
        record("first", notification);
        if (hook)
            hook(notification);
    }
    // A slot whose argument type differs, so it cannot take a notification.
    void wrongArgument(int) {}

private:
    void record(const char *method, const OSKNotification &notification)
    {
        last = notification;
        lastThread = QThread::currentThread();
        _log->append(objectName() + u'.' + QLatin1String(method));
    }

    // Not owned; the log lives in the test.
    QStringList *_log;
};

struct Routing
{
    const char *label;
    OSKNotification notification;
    // The expected log, sorted, because the test sorts what it got.
    QStringList reached;
};

// Lets gtest print a case by its label instead of its bytes.
void PrintTo(const Routing &routing, std::ostream *out)
{
    *out << routing.label;
}

class TLNotificationCenterRouting : public testing::TestWithParam<Routing>
{};

} // namespace

TEST_P(TLNotificationCenterRouting, ReachesExactlyTheObserversOfTheTagAndName)
{
    TLNotificationCenter center;
    QStringList log;
    Observer a(QStringLiteral("a"), &log), b(QStringLiteral("b"), &log), other(QStringLiteral("other"), &log),
        agent(QStringLiteral("agent"), &log);
    // a and b share one name and tag; other shares the tag under another name; agent shares the
    // name under another tag.
    ASSERT_TRUE(center.addObserver(&a, "first", TLNotificationNames::daemonMustActEvent, daemonTag));
    ASSERT_TRUE(center.addObserver(&b, "first", TLNotificationNames::daemonMustActEvent, daemonTag));
    ASSERT_TRUE(center.addObserver(&other, "first", TLNotificationNames::daemonMustReloadPrefs, daemonTag));
    ASSERT_TRUE(center.addObserver(&agent, "first", TLNotificationNames::daemonMustActEvent, agentTag));

    center.postNotification(GetParam().notification);

    // Sorted, because this test does not fix the order between observers of the same registration.
    log.sort();
    EXPECT_EQ(log, GetParam().reached);
    // a is the only observer that can be reached, so its last notification is compared only when
    // something was reached.
    if (!log.isEmpty()) {
        EXPECT_EQ(a.last, GetParam().notification); // user info and all, unchanged
    }
}

// Matching compares the name and the tag exactly, including case; a missing tag, another name or
// an unknown tag reaches no one. Tests are named by index because the labels contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Posts, TLNotificationCenterRouting,
    testing::Values(
        Routing{
            "every observer of tag and name, once each",
            OSKNotification(TLNotificationNames::daemonMustActEvent, daemonTag,
                            QVariantMap{{TLNotificationNames::scheduleBundlePathKey, QStringLiteral("/p")}}),
            {QStringLiteral("a.first"), QStringLiteral("b.first")}},
        Routing{"no object", OSKNotification(TLNotificationNames::daemonMustActEvent), {}},
        Routing{"tag observed, name not",
                OSKNotification(TLNotificationNames::daemonMustRemoveEvent, daemonTag),
                {}},
        Routing{"unknown tag",
                OSKNotification(TLNotificationNames::daemonMustActEvent, u"com.tarnoly.Pane"_qs),
                {}},
        Routing{"tag in another case",
                OSKNotification(TLNotificationNames::daemonMustActEvent, u"com.tarnoly.daemon"_qs),
                {}},
        Routing{"name in another case", OSKNotification(u"daemonmustactevent"_qs, daemonTag), {}}),
    [](const testing::TestParamInfo<Routing> &info) { return "case" + std::to_string(info.index); });

TEST(TLNotificationCenter, RegisteringAgainForTheSameNameAndTagReplacesTheMethod)
{
    TLNotificationCenter center;
    QStringList log;
    Observer observer(QStringLiteral("o"), &log);
    ASSERT_TRUE(center.addObserver(&observer, "first", actEvent, agentTag));
    // The same observer, name and tag again replaces the earlier method instead of adding a second
    // delivery.
    ASSERT_TRUE(center.addObserver(&observer, "second", actEvent, agentTag));
    // Another tag is another registration, not a replacement.
    ASSERT_TRUE(center.addObserver(&observer, "first", actEvent, daemonTag));

    // The daemon-tag registration is not reached, because its tag differs.
    center.postNotification(OSKNotification(actEvent, agentTag));
    EXPECT_EQ(log, QStringList{QStringLiteral("o.second")});

    // A callback keyed by the same observer replaces the method too.
    int callbacks = 0;
    // Registrations are keyed by observer, name and tag, so a callback takes the method's place
    // and the method is no longer called.
    ASSERT_TRUE(center.addObserver(
        &observer, [&](const OSKNotification &) { ++callbacks; }, actEvent, agentTag));
    log.clear();
    center.postNotification(OSKNotification(actEvent, agentTag));
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(log.isEmpty());
}

TEST(TLNotificationCenter, RefusesIncompleteRegistrations)
{
    TLNotificationCenter center;
    QStringList log;
    Observer observer(QStringLiteral("o"), &log);
    struct Refused
    {
        QObject *observer;
        const char *method;
        QString name;
        QString tag;
    };
    for (const Refused &refused : {
             // Refused: an empty name or tag, no observer, no method, an unknown method, an int
             // slot by name or by signature, and a method that is not invokable.
             Refused{&observer, "first", QString(), agentTag},
             Refused{&observer, "first", actEvent, QString()},
             Refused{nullptr, "first", actEvent, agentTag},
             Refused{&observer, nullptr, actEvent, agentTag},
             Refused{&observer, "missing", actEvent, agentTag},
             Refused{&observer, "wrongArgument", actEvent, agentTag},
             Refused{&observer, "wrongArgument(int)", actEvent, agentTag},
             Refused{&observer, "notInvokable", actEvent, agentTag},
         })
        EXPECT_FALSE(center.addObserver(refused.observer, refused.method, refused.name, refused.tag))
            << (refused.method ? refused.method : "(null)") << " " << qPrintable(refused.name) << " "
            << qPrintable(refused.tag);
    // An empty callback, or a callback with no observer to key it by, is refused as well.
    EXPECT_FALSE(center.addObserver(&observer, TLNotificationCenter::Callback(), actEvent, agentTag));
    EXPECT_FALSE(center.addObserver(
        nullptr, [](const OSKNotification &) {}, actEvent, agentTag));

    // With nothing registered, neither post reaches anyone, even the post with an empty tag.
    center.postNotification(OSKNotification(actEvent, agentTag));
    center.postNotification(OSKNotification(actEvent, QString()));
    EXPECT_TRUE(log.isEmpty());

    // The method may also be given by signature, as SLOT() writes it.
    EXPECT_TRUE(center.addObserver(&observer, SLOT(first(OSKNotification)), actEvent, agentTag));
    EXPECT_TRUE(center.addObserver(&observer, "second(const OSKNotification &)", actEvent, daemonTag));
    center.postNotification(OSKNotification(actEvent, agentTag));
    center.postNotification(OSKNotification(actEvent, daemonTag));
    EXPECT_EQ(log, (QStringList{QStringLiteral("o.first"), QStringLiteral("o.second")}));
}

TEST(TLNotificationCenter, SkipsObserversDestroyedBeforeOrDuringDelivery)
{
    TLNotificationCenter center;
    QStringList log;
    // Both a method observer and the object keying a callback are destroyed before the post, and
    // neither is called.
    auto gone = std::make_unique<Observer>(QStringLiteral("gone"), &log);
    ASSERT_TRUE(center.addObserver(gone.get(), "first", actEvent, agentTag));
    auto goneCallback = std::make_unique<QObject>();
    ASSERT_TRUE(center.addObserver(
        goneCallback.get(), [&](const OSKNotification &) { log << u"callback"_qs; }, actEvent, agentTag));
    gone.reset();
    goneCallback.reset();
    center.postNotification(OSKNotification(actEvent, agentTag));
    EXPECT_TRUE(log.isEmpty());

    // Each destroys the other when it runs: whichever runs first, the other must not be called.
    auto *a = new Observer(QStringLiteral("a"), &log);
    auto *b = new Observer(QStringLiteral("b"), &log);
    // QPointer becomes null when its object is deleted, so deleting through it again deletes
    // nothing.
    QPointer<Observer> pa(a), pb(b);
    a->hook = [&](const OSKNotification &) {
        delete pb.data();
    };
    b->hook = [&](const OSKNotification &) {
        delete pa.data();
    };
    ASSERT_TRUE(center.addObserver(a, "first", actEvent, daemonTag));
    ASSERT_TRUE(center.addObserver(b, "first", actEvent, daemonTag));
    center.postNotification(OSKNotification(actEvent, daemonTag));
    // Exactly one observer ran, whichever came first, since the one that ran deleted the other
    // before its turn.
    EXPECT_EQ(log.size(), 1) << qPrintable(log.join(u' '));
    // Frees the survivor; the pointer to the deleted one is null, so deleting it does nothing.
    delete pa.data();
    delete pb.data();
}

TEST(TLNotificationCenter, ObserversMayRegisterAndPostDuringDelivery)
{
    TLNotificationCenter center;
    QStringList log;
    Observer registrar(QStringLiteral("registrar"), &log), late(QStringLiteral("late"), &log),
        relayed(QStringLiteral("relayed"), &log);
    registrar.hook = [&](const OSKNotification &) {
        // The lock is not held while observers run: both would otherwise deadlock.
        EXPECT_TRUE(center.addObserver(&late, "second", actEvent, agentTag));
        // The nested post is delivered at once, before the outer delivery continues.
        center.postNotification(OSKNotification(TLNotificationNames::userAgentMustLoadPrefs, agentTag));
    };
    ASSERT_TRUE(center.addObserver(&registrar, "first", actEvent, agentTag));
    ASSERT_TRUE(
        center.addObserver(&relayed, "second", TLNotificationNames::userAgentMustLoadPrefs, agentTag));

    center.postNotification(OSKNotification(actEvent, agentTag));
    // The delivery under way works on its snapshot; the newcomer is reached from the next post on.
    EXPECT_EQ(log, (QStringList{QStringLiteral("registrar.first"), QStringLiteral("relayed.second")}));

    // Without the hook, the second post neither registers again nor posts again.
    registrar.hook = nullptr;
    log.clear();
    center.postNotification(OSKNotification(actEvent, agentTag));
    // Sorted, because only the set of observers reached is checked here, not their order.
    log.sort();
    EXPECT_EQ(log, (QStringList{QStringLiteral("late.second"), QStringLiteral("registrar.first")}));
}

TEST(TLNotificationCenter, RunsObserversOnThePostingThread)
{
    TLNotificationCenter center;
    QStringList log;
    Observer observer(QStringLiteral("o"), &log); // lives on the main thread
    ASSERT_TRUE(center.addObserver(&observer, "first", actEvent, agentTag));

    // The post comes from another thread while the observer lives on the main thread.
    QThread *poster = QThread::create([&] { center.postNotification(OSKNotification(actEvent, agentTag)); });
    poster->start();
    // Waits up to five seconds for the posting thread to finish.
    ASSERT_TRUE(poster->wait(5000));
    EXPECT_EQ(log, QStringList{QStringLiteral("o.first")}); // delivered before the post returned
    // Delivery is a direct call on the posting thread, not a queued call on the observer's thread.
    EXPECT_EQ(observer.lastThread, poster);
    // QThread::create leaves ownership with the caller.
    delete poster;
}

TEST(TLNotificationCenter, DefaultCenterIsShared)
{
    // Every call returns the same object.
    EXPECT_EQ(&TLNotificationCenter::defaultCenter(), &TLNotificationCenter::defaultCenter());
}

#include "TLNotificationCenterTest.moc"
