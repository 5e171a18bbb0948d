/*
 * Checks what a freshly loaded plug-in object starts with and how it reads its parameters. This
 * covers bundle and name, the lead time before self-anticipation, the exactly-one power flags, the
 * copy-in and shared-out handling of parameters, how an invalid date is treated, and the kit's
 * framework bundle. Each test loads a new object from the fixture bundles in PLUGINS_DIR.
 */
#include "foundation/OSKBundle.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace {

OSKBundle *plugInBundle(const char *name)
{
    return OSKBundle::bundleWithPath(QStringLiteral(PLUGINS_DIR "/") + QLatin1String(name) +
                                     QLatin1String(".tlplugin"));
}

std::unique_ptr<TLDaemonPlugIn> completeDaemon()
{
    // true asks the class, as for a request.
    return TLPlugInLoader::daemonPlugIn(plugInBundle("Complete"), true);
}

} // namespace

TEST(TLPlugIn, ANewObjectKnowsItsBundleAndHasEmptyParametersAndNoDate)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = completeDaemon();
    ASSERT_NE(daemon, nullptr);
    EXPECT_EQ(daemon->bundle(), plugInBundle("Complete"));
    EXPECT_EQ(daemon->pluginIdentifier(), QStringLiteral("com.tarnoly.test.Complete"));
    EXPECT_EQ(daemon->pluginName(), QStringLiteral("Complete Action"));
    ASSERT_NE(daemon->parameters(), nullptr);
    EXPECT_TRUE(daemon->parameters()->isEmpty());
    EXPECT_EQ(daemon->calendarDate(), std::nullopt);
    // An empty dictionary has no nonzero Alert, so there is no lead time (-1).
    EXPECT_EQ(daemon->timeBeforeSelfAnticipation(), -1);
    // Each side of the Complete fixture gives its own time-out.
    EXPECT_EQ(daemon->timeOut(), -5);
    EXPECT_FALSE(daemon->needsWakeUp());

    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(plugInBundle("Complete"));
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->timeOut(), -180);
    EXPECT_EQ(agent->bundle(), daemon->bundle());
}

TEST(TLPlugIn, ABundleWithoutThePlugInNameIsNamedByTheKey)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = TLPlugInLoader::daemonPlugIn(plugInBundle("WrongSide"), false);
    // WrongSide cannot give a daemon object, so the name fallback is checked on Refusing's agent
    // object.
    ASSERT_EQ(daemon, nullptr); // its daemon class is an agent class
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(plugInBundle("Refusing"));
    ASSERT_NE(agent, nullptr);
    // The bundle has no plug-in name, so the key text itself is answered.
    EXPECT_EQ(agent->pluginName(), QStringLiteral("Plugin Name"));
}

// One lead-time case: its printed name, the parameters given (or none at all) and the expected
// timeBeforeSelfAnticipation.
struct LeadTime
{
    const char *name;
    std::optional<QVariantMap> parameters;
    qint64 expected;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const LeadTime &leadTime, std::ostream *out)
{
    *out << leadTime.name;
}

class TLPlugInLeadTime : public testing::TestWithParam<LeadTime>
{};

TEST_P(TLPlugInLeadTime, IsTheDelayWhenAlertIsNonZero)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = completeDaemon();
    ASSERT_NE(daemon, nullptr);
    daemon->setParameters(GetParam().parameters);
    EXPECT_EQ(daemon->timeBeforeSelfAnticipation(), GetParam().expected);
}

const QString alert = QStringLiteral("Alert");
const QString delay = QStringLiteral("Delay before alert");

// Alert 0 gives -1 whatever the delay, and any nonzero Alert without a delay gives 0. The string "
// -30s" reads as -30 and 90.9 is cut to 90. A delay of 1 << 40 comes back as 2147483647, and no
// parameters at all gives -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TLPlugInLeadTime,
    testing::Values(LeadTime{"NoAlertIgnoresTheDelay", QVariantMap{{alert, 0}, {delay, 600}}, -1},
                    LeadTime{"AlertWithoutDelayIsZero", QVariantMap{{alert, 1}}, 0},
                    LeadTime{"AlertWithDelay", QVariantMap{{alert, 1}, {delay, 600}}, 600},
                    LeadTime{"AnyNonZeroAlertCounts", QVariantMap{{alert, -3}, {delay, 60}}, 60},
                    LeadTime{"StringsReadAsIntegers",
                             QVariantMap{{alert, QStringLiteral("1")}, {delay, QStringLiteral(" -30s")}},
                             -30},
                    LeadTime{"BooleanAlertAndRealDelay", QVariantMap{{alert, true}, {delay, 90.9}}, 90},
                    LeadTime{"DelayIsA32BitValueWidened", QVariantMap{{alert, 1}, {delay, qint64(1) << 40}},
                             std::numeric_limits<qint32>::max()},
                    LeadTime{"NoParametersAtAll", std::nullopt, -1}),
    [](const testing::TestParamInfo<LeadTime> &info) { return std::string(info.param.name); });

TEST(TLPlugIn, TheDaemonSideReadsThePowerFlagsAsExactlyOne)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = completeDaemon();
    ASSERT_NE(daemon, nullptr);
    const QString wake = QStringLiteral("Needs Wake Up");
    const QString startup = QStringLiteral("Needs Startup");
    // Only values read as exactly 1 count: 1, true, "1" and 1.5, which is cut to 1. The values 2,
    // -1, 0 and an empty variant do not.
    const QList<std::pair<QVariant, bool>> readings{
        {1, true},  {true, true}, {QStringLiteral("1"), true}, {2, false}, {-1, false},
        {0, false}, {1.5, true},  {QVariant(), false}};
    for (const auto &[value, expected] : readings) {
        daemon->setParameters(QVariantMap{{wake, value}, {startup, value}});
        EXPECT_EQ(daemon->needsWakeUp(), expected) << qPrintable(value.toString());
        EXPECT_EQ(daemon->needsStartup(), expected) << qPrintable(value.toString());
    }
}

TEST(TLPlugIn, ParametersAreCopiedInAndSharedOut)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = completeDaemon();
    ASSERT_NE(daemon, nullptr);
    QVariantMap given{{QStringLiteral("Alert"), 1}};
    daemon->setParameters(given);
    given.insert(QStringLiteral("Delay before alert"), 30);
    // Alert 1 without a delay gives 0, so the 30 inserted afterwards never reached the object.
    EXPECT_EQ(daemon->timeBeforeSelfAnticipation(), 0); // the object kept its own copy

    // What parameters() answers is the object's dictionary itself.
    daemon->parameters()->insert(QStringLiteral("Delay before alert"), 45);
    // 45 shows that the insert through the pointer changed the object's own dictionary.
    EXPECT_EQ(daemon->timeBeforeSelfAnticipation(), 45);

    daemon->setParameters(std::nullopt);
    // Without parameters the pointer is null, and both readings fall back to their defaults.
    EXPECT_EQ(daemon->parameters(), nullptr);
    EXPECT_EQ(daemon->timeBeforeSelfAnticipation(), -1);
    EXPECT_FALSE(daemon->needsWakeUp());
}

TEST(TLPlugIn, AnInvalidDateIsNoDate)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = completeDaemon();
    ASSERT_NE(daemon, nullptr);
    const QDateTime date(QDate(2024, 3, 30), QTime(2, 30), QTimeZone("Europe/Paris"));
    daemon->setCalendarDate(date);
    // A valid date is kept as given, zone included.
    EXPECT_EQ(daemon->calendarDate(), date);
    EXPECT_EQ(daemon->calendarDate()->timeZone(), QTimeZone("Europe/Paris"));
    daemon->setCalendarDate(QDateTime());
    // A default QDateTime is invalid and is stored as no date.
    EXPECT_EQ(daemon->calendarDate(), std::nullopt);
}

TEST(TLPlugIn, TheFrameworkBundleIsTheKits)
{
    OSKBundle *kit = TLPlugIn::frameworkBundle();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->bundleIdentifier(), QStringLiteral("com.tarnoly.TarnolyKit"));
    // The kit's own strings resolve through this bundle; "Cancel" comes back as "Cancel".
    EXPECT_EQ(kit->localizedString(QStringLiteral("Cancel")), QStringLiteral("Cancel"));
}
