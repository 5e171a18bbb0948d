/*
 * Checks that OSKHostnamedComputerNameSource takes PrettyHostname, falls back to Hostname, and
 * gives nothing when both are empty or hostnamed is missing, using a mock service on a private
 * bus.
 */
#include "system/backends/OSKHostnamedComputerNameSource.h"

#include "PrivateDBus.h"

#include <gtest/gtest.h>

namespace {

const QString hostname1 = QStringLiteral("org.freedesktop.hostname1");
const QString hostname1Path = QStringLiteral("/org/freedesktop/hostname1");

} // namespace

TEST(OSKHostnamedComputerNameSource, PrefersThePrettyNameToTheHostName)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isValid());
    // Made before the mock exists and queried again after each change, so the source reads the
    // properties on every call.
    const OSKHostnamedComputerNameSource source(bus.connection());
    EXPECT_EQ(source.computerName(), std::nullopt) << "without hostnamed";

    ASSERT_TRUE(bus.startMock(hostname1, hostname1Path, hostname1));
    // Both properties are created empty, so each case below only has to set them.
    ASSERT_EQ(bus.callMock(hostname1, hostname1Path, QStringLiteral("AddProperties"),
                           {hostname1, QVariantMap{{QStringLiteral("PrettyHostname"), QString()},
                                                   {QStringLiteral("Hostname"), QString()}}})
                  .type(),
              QDBusMessage::ReplyMessage);

    struct Case
    {
        QString pretty, host;
        std::optional<QString> expected;
    };
    // A pretty name of only spaces counts as empty and falls back to the host name.
    const Case cases[] = {
        {QStringLiteral("Lucie's Desk"), QStringLiteral("desk"), QStringLiteral("Lucie's Desk")},
        {QString(), QStringLiteral("desk"), QStringLiteral("desk")},
        {QStringLiteral("  "), QStringLiteral("desk"), QStringLiteral("desk")},
        {QString(), QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pretty.toStdString() + " / " + c.host.toStdString());
        ASSERT_TRUE(
            bus.setProperty(hostname1, hostname1Path, hostname1, QStringLiteral("PrettyHostname"), c.pretty));
        ASSERT_TRUE(bus.setProperty(hostname1, hostname1Path, hostname1, QStringLiteral("Hostname"), c.host));
        EXPECT_EQ(source.computerName(), c.expected);
    }
}
