#include "TLUserAgentController.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKStringTable.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "update/TLUserAgentUpdateChecks.h"

#include <gtest/gtest.h>

namespace {

// The English table that a staged bundle ships.
QString englishTable(const char *bundlePath)
{
    const OSKBundle *bundle = OSKBundle::bundleWithPath(QString::fromUtf8(bundlePath));
    return bundle ? bundle->resourcePath() + QStringLiteral("/English.lproj/Localizable.strings") : QString();
}

} // namespace

// A text whose key the English table lacks shows its French key on an English desktop.
TEST(AgentTexts, EveryTextTheAgentShowsHasAnEnglishEntry)
{
    struct Table
    {
        QString path;
        QStringList keys;
    };
    const QString agent = englishTable(AGENT_BUNDLE);
    const QList<Table> tables = {
        {agent,
         {TLUserAgentController::checkingKey, TLUserAgentController::daemonUpKey,
          TLUserAgentController::daemonDownKey, TLUserAgentController::openPrefsKey,
          TLUserAgentController::checkUpdatesMenuKey, TLUserAgentController::userGuideKey,
          TLUserAgentController::okButtonKey, TLUserAgentUpdateChecks::serverUnreachableMessage,
          TLUserAgentUpdateChecks::upToDateMessage, TLUserAgentUpdateChecks::newVersionFormat,
          TLUserAgentUpdateChecks::laterButton, TLUserAgentUpdateChecks::downloadButton,
          TLUserAgentPlugIn::alertMessageKey}},
        // The warning's button comes from the framework's table.
        {englishTable(FRAMEWORK_BUNDLE), {TLUserAgentPlugIn::cancelKey}},
    };
    for (const Table &table : tables) {
        SCOPED_TRACE(table.path.toStdString());
        const std::optional<OSKStringTable> strings = OSKStringTable::fromFile(table.path);
        ASSERT_TRUE(strings);
        for (const QString &key : table.keys)
            EXPECT_TRUE(strings->contains(key)) << key.toStdString();
    }
    // The format keeps its placeholder, which the version or the date fills.
    const std::optional<OSKStringTable> strings = OSKStringTable::fromFile(agent);
    ASSERT_TRUE(strings);
    for (const QString &format :
         {TLUserAgentUpdateChecks::newVersionFormat, TLUserAgentPlugIn::alertMessageKey})
        EXPECT_TRUE(strings->value(format).value_or(QString()).contains(QStringLiteral("%@")))
            << format.toStdString();
}
