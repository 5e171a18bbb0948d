/*
 * Tests OSKNotificationCenter, which delivers a posted notification to the observers whose name
 * and object fit it: an empty name or a nullopt object matches anything. The parameterized suite
 * posts four notifications to one set of four observers. The other tests change registrations from
 * inside observers while a post is being delivered, and end registrations by destroying a context
 * object, including after the center is gone.
 */
#include "foundation/OSKNotificationCenter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString willSleep = QStringLiteral("OSKPowerManagerSystemWillSleep");
const QString didWake = QStringLiteral("OSKPowerManagerSystemDidWake");
const QString source = QStringLiteral("source");

// One parameter: the notification to post and the labels of the observers that must receive it.
struct Matching
{
    const char *label;
    OSKNotification notification;
    QStringList reached;
};

// googletest calls this to print the parameter in failure messages, and only the label is printed.
void PrintTo(const Matching &matching, std::ostream *out)
{
    *out << matching.label;
}

class OSKNotificationCenterMatching : public testing::TestWithParam<Matching>
{};

} // namespace

TEST_P(OSKNotificationCenterMatching, ReachesObserversWhoseNameAndObjectFit)
{
    OSKNotificationCenter center;
    QStringList log;
    // Each observer captures its label by value, because the returned lambda is called after
    // recordAs has returned.
    const auto recordAs = [&log](const QString &label) {
        return [&log, label](const OSKNotification &) {
            log << label;
        };
    };
    // The four observers cover both axes: a fixed or wildcard name, and any object or only source.
    center.addObserver(willSleep, std::nullopt, recordAs(u"sleep"_qs));
    center.addObserver(willSleep, source, recordAs(u"sleep from source"_qs));
    center.addObserver(QString(), std::nullopt, recordAs(u"everything"_qs));
    center.addObserver(QString(), source, recordAs(u"anything from source"_qs));

    center.postNotification(GetParam().notification);
    // Both lists are sorted, so the order of delivery between observers is not tested.
    log.sort();
    QStringList expected = GetParam().reached;
    expected.sort();
    EXPECT_EQ(log, expected);
}

// The labels contain spaces and cannot be test names, so each case is named from its index, giving
// case0 to case3.
INSTANTIATE_TEST_SUITE_P(
    Posts, OSKNotificationCenterMatching,
    testing::Values(
        Matching{"name without object", OSKNotification(willSleep), {u"sleep"_qs, u"everything"_qs}},
        Matching{"name and object",
                 OSKNotification(willSleep, source),
                 {u"sleep"_qs, u"sleep from source"_qs, u"everything"_qs, u"anything from source"_qs}},
        Matching{"name and another object",
                 OSKNotification(willSleep, u"elsewhere"_qs),
                 {u"sleep"_qs, u"everything"_qs}},
        Matching{
            "other name", OSKNotification(didWake, source), {u"everything"_qs, u"anything from source"_qs}}),
    [](const testing::TestParamInfo<Matching> &info) { return "case" + std::to_string(info.index); });

TEST(OSKNotificationCenter, ARemovedObserverIsNotCalledEvenByTheDeliveryUnderWay)
{
    OSKNotificationCenter center;
    int calls = 0;
    // Each lambda holds the other's token by reference. Both tokens are set once the two
    // addObserver calls return, before any post reads them.
    OSKNotificationCenter::Token first = 0, second = 0;
    // Each removes the other: whichever runs first, the other must not run, as its owner may be gone.
    first = center.addObserver(willSleep, std::nullopt, [&](const OSKNotification &) {
        ++calls;
        center.removeObserver(second);
    });
    second = center.addObserver(willSleep, std::nullopt, [&](const OSKNotification &) {
        ++calls;
        center.removeObserver(first);
    });
    center.postNotificationName(willSleep);
    // Only one observer ran. The one removed by the first must not run later in the same delivery.
    EXPECT_EQ(calls, 1);

    center.postNotificationName(willSleep);
    EXPECT_EQ(calls, 2); // the survivor stays registered
}

TEST(OSKNotificationCenter, ObserversMayRegisterRemoveAndPostDuringDelivery)
{
    OSKNotificationCenter center;
    QStringList log;
    OSKNotificationCenter::Token self = 0;
    // self is captured by reference and only read when the observer runs, by which time the
    // assignment has completed.
    self = center.addObserver(willSleep, std::nullopt, [&](const OSKNotification &) {
        log << u"sleep"_qs;
        // The observer added here does not get the post that is being delivered, but gets the next
        // one.
        center.addObserver(willSleep, std::nullopt, [&](const OSKNotification &) { log << u"newcomer"_qs; });
        // The nested post is delivered at once, so wake is logged before this observer returns.
        center.postNotificationName(didWake);
        // With this observer removed, the second post reaches only the newcomer.
        center.removeObserver(self);
    });
    center.addObserver(didWake, std::nullopt, [&](const OSKNotification &) { log << u"wake"_qs; });

    center.postNotificationName(willSleep);
    EXPECT_EQ(log, (QStringList{u"sleep"_qs, u"wake"_qs}));
    log.clear();
    center.postNotificationName(willSleep);
    EXPECT_EQ(log, QStringList{u"newcomer"_qs});
}

TEST(OSKNotificationCenter, AContextEndsItsRegistrationEvenWhenItOutlivesTheCenter)
{
    int calls = 0;
    auto context = std::make_unique<QObject>();
    OSKNotificationCenter center;
    // Passing a context ties the registration to that object: destroying the context removes it.
    center.addObserver(
        willSleep, std::nullopt, [&](const OSKNotification &) { ++calls; }, context.get());
    center.postNotificationName(willSleep);
    context.reset();
    center.postNotificationName(willSleep);
    EXPECT_EQ(calls, 1);

    // A context destroyed after its center must not reach into the dead center (a use after free that
    // the sanitizer build reports).
    auto survivor = std::make_unique<QObject>();
    auto shortLived = std::make_unique<OSKNotificationCenter>();
    shortLived->addObserver(
        willSleep, std::nullopt, [](const OSKNotification &) {}, survivor.get());
    // The center dies first and the context after it. The test passes if the context's destruction
    // touches nothing of the center.
    shortLived.reset();
    survivor.reset();
}
