/*
 * Checks the agent's and framework's string tables against each other and against the keys the
 * agent's classes use. The first test loads each listed table and expects every listed key, and
 * for the formats in that table's list, the placeholder. The second compares the sorted key lists
 * of the English and French tables of each bundle. Tables are located through the bundles at the
 * paths the build defines.
 */
#include "TLDaemonStatusLine.h"
#include "TLUserAgentController.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKStringTable.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "update/TLUserAgentUpdateChecks.h"

#include <gtest/gtest.h>

namespace {

// A table that a staged bundle ships.
QString table(const char *bundlePath, const QString &localization = QStringLiteral("English"))
{
    // Gives an empty path when no bundle is found at that path. Otherwise it gives the named
    // localization's table in the bundle's resources.
    const OSKBundle *bundle = OSKBundle::bundleWithPath(QString::fromUtf8(bundlePath));
    return bundle ? bundle->resourcePath() + QLatin1Char('/') + localization +
                        QStringLiteral(".lproj/Localizable.strings")
                  : QString();
}

} // namespace

// A text whose key a table lacks shows as its key: French on an English desktop, unpolished on a French
// one.
TEST(AgentTexts, EveryTextTheAgentShowsHasAnEntryInEachLanguage)
{
    struct Table
    {
        QString path;
        QStringList keys;
    };
    const QStringList agentKeys{TLDaemonStatusLine::checkingKey,
                                TLDaemonStatusLine::daemonUpKey,
                                TLDaemonStatusLine::daemonDownKey,
                                TLUserAgentController::openPrefsKey,
                                TLUserAgentController::checkUpdatesMenuKey,
                                TLUserAgentController::userGuideKey,
                                TLUserAgentController::okButtonKey,
                                TLUserAgentUpdateChecks::serverUnreachableMessage,
                                TLUserAgentUpdateChecks::upToDateMessage,
                                TLUserAgentUpdateChecks::newVersionFormat,
                                TLUserAgentUpdateChecks::laterButton,
                                TLUserAgentUpdateChecks::downloadButton,
                                TLUserAgentPlugIn::alertMessageKey,
                                TLUserAgentPlugIn::countdownMinutesKey,
                                TLUserAgentPlugIn::countdownSecondsKey,
                                TLUserAgentPlugIn::cancelledKey,
                                TLUserAgentPlugIn::cancelFailedKey};
    const QList<Table> tables = {
        {table(AGENT_BUNDLE), agentKeys},
        {table(AGENT_BUNDLE, QStringLiteral("French")), agentKeys},
        // The warning's button comes from the framework's table.
        {table(FRAMEWORK_BUNDLE), {TLUserAgentPlugIn::cancelKey}},
        {table(FRAMEWORK_BUNDLE, QStringLiteral("French")), {TLUserAgentPlugIn::cancelKey}},
    };
    for (const Table &table : tables) {
        // Names the table's path in every failure below, since the four tables share keys.
        SCOPED_TRACE(table.path.toStdString());
        const std::optional<OSKStringTable> strings = OSKStringTable::fromFile(table.path);
        // A failed load ends the whole test, skipping the remaining tables.
        ASSERT_TRUE(strings);
        for (const QString &key : table.keys)
            EXPECT_TRUE(strings->contains(key)) << key.toStdString();
        // The formats keep their placeholder, which the version or the date fills.
        for (const QString &format :
             {TLUserAgentUpdateChecks::newVersionFormat, TLUserAgentPlugIn::alertMessageKey,
              TLUserAgentPlugIn::countdownMinutesKey, TLUserAgentPlugIn::countdownSecondsKey,
              TLUserAgentPlugIn::cancelledKey}) {
            // Only formats this table is meant to hold are checked. The framework tables, which
            // list only the cancel key, skip them all.
            if (table.keys.contains(format)) {
                // A missing entry reads as empty, so it fails here as well as in the key check
                // above.
                EXPECT_TRUE(strings->value(format).value_or(QString()).contains(QStringLiteral("%@")))
                    << format.toStdString();
            }
        }
    }
}

// A text added to one language only shows as its key in the other.
TEST(AgentTexts, EachLanguageHasTheOthersTexts)
{
    for (const char *bundle : {AGENT_BUNDLE, FRAMEWORK_BUNDLE}) {
        SCOPED_TRACE(bundle);
        const std::optional<OSKStringTable> english = OSKStringTable::fromFile(table(bundle));
        const std::optional<OSKStringTable> french =
            OSKStringTable::fromFile(table(bundle, QStringLiteral("French")));
        // A failed load ends the whole test, so the other bundle is not compared.
        ASSERT_TRUE(english && french);
        // Sorted before comparing, so the order of entries in the files does not matter. A key
        // present in one language only makes the lists unequal.
        QStringList englishKeys = english->keys();
        QStringList frenchKeys = french->keys();
        englishKeys.sort();
        frenchKeys.sort();
        EXPECT_EQ(englishKeys, frenchKeys);
    }
}
