/*
 * Checks how the agent reads the desktop portal's colour scheme over D-Bus, against a mock of the
 * portal's settings interface on a private session bus. Each case adds a Read method to the mock
 * that answers a chosen value, builds a scheme object on the bus connection, and compares
 * prefersDark(). The test then emits SettingChanged signals and counts the object's changed
 * signal. With no mock service at all, the scheme stays unknown.
 */
#include "TLDesktopColourScheme.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"

#include <QDBusVariant>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The portal's colour scheme as the agent reads it, against a stand-in portal on a private session bus.
namespace {

const QString portal = TLDesktopColourScheme::portalService;
const QString path = TLDesktopColourScheme::portalPath;
const QString settings = TLDesktopColourScheme::settingsInterface;

class TLDesktopColourSchemeTest : public testing::Test
{
protected:
    // The portal's Read, answering `value` for the colour scheme (wrapped twice, as the portal does).
    bool portalAnswers(const QString &value)
    {
        // Adds the method through the mock's AddMethod call, with in-signature "ss" and
        // out-signature "v". The Python expression returns the value only for the appearance
        // namespace and color-scheme key, and None for any other pair. The result is true only if
        // the mock replied rather than returning an error.
        return bus.callMock(
                      portal, path, u"AddMethod"_s,
                      {settings, u"Read"_s, u"ss"_s, u"v"_s,
                       u"ret = %1 "
                       "if list(args) == ['org.freedesktop.appearance', 'color-scheme'] else None"_s.arg(
                           value)})
                   .type() == QDBusMessage::ReplyMessage;
    }
    // Emits SettingChanged with the namespace, the key and a uint wrapped in a D-Bus variant.
    bool portalSays(const QString &nameSpace, const QString &key, uint value)
    {
        return bus.callMock(portal, path, u"EmitSignal"_s,
                            {settings, u"SettingChanged"_s, u"ssv"_s,
                             QVariant(QVariantList{nameSpace, key,
                                                   QVariant::fromValue(QDBusVariant(QVariant(value)))})})
                   .type() == QDBusMessage::ReplyMessage;
    }

    PrivateDBus bus{PrivateDBus::Role::SessionBus};
};

} // namespace

TEST_F(TLDesktopColourSchemeTest, ReadsThePortalsSchemeAndFollowsItsChanges)
{
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(bus.startMock(portal, path, settings));
    struct Case
    {
        QString value;
        std::optional<bool> dark;
    };
    // 1 means dark and 2 means light. Both 0 and a value that is not a uint leave the preference
    // unknown. A fresh object is built for each case, so each one reads the answer set just before
    // it.
    for (const Case &c :
         {Case{u"dbus.UInt32(1, variant_level=1)"_s, true}, Case{u"dbus.UInt32(2, variant_level=1)"_s, false},
          Case{u"dbus.UInt32(0, variant_level=1)"_s, std::nullopt},
          Case{u"dbus.String('dark', variant_level=1)"_s, std::nullopt}}) {
        ASSERT_TRUE(portalAnswers(c.value));
        EXPECT_EQ(TLDesktopColourScheme(bus.connection()).prefersDark(), c.dark) << qPrintable(c.value);
    }

    ASSERT_TRUE(portalAnswers(u"dbus.UInt32(2, variant_level=1)"_s));
    TLDesktopColourScheme scheme(bus.connection());
    int changes = 0;
    QObject::connect(&scheme, &TLDesktopColourScheme::changed, [&] { ++changes; });
    // Another setting, then the scheme itself.
    ASSERT_TRUE(portalSays(u"org.freedesktop.appearance"_s, u"accent-color"_s, 1));
    ASSERT_TRUE(portalSays(u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1));
    ASSERT_TRUE(waitUntil([&] { return changes > 0; }, 10000));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(scheme.prefersDark(), std::optional<bool>(true));
}

TEST_F(TLDesktopColourSchemeTest, WithoutAPortalTheSchemeIsUnknown)
{
    ASSERT_TRUE(bus.isValid());
    EXPECT_EQ(TLDesktopColourScheme(bus.connection()).prefersDark(), std::nullopt);
}
