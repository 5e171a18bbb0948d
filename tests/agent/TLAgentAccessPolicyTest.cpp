/*
 * Checks the agent's access policy, which decides from a request's name, the sender's uid and the
 * bundle path whether a posted notification may reach the agent. Each test builds a policy for the
 * agent's uid and the plug-ins folder of a temporary root. SetUp prepares that root with one real
 * plug-in, one plug-in outside the folder and a link inside the folder that points to it. The
 * second test gives the policy its own clock, so the rate window can be moved forward by hand.
 * Both tests read back the refusal lines that the policy writes to the log file.
 */
#include "TLAgentAccessPolicy.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "foundation/TLNotificationNames.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The agent's own uid. The cases below let it ask only for an update check.
constexpr uint agentUid = 1000;
constexpr qint64 otherUid = 1001;

class TLAgentAccessPolicyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The log file's folder must exist before the policy can write refusal lines into it.
        ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
        ASSERT_TRUE(QDir().mkpath(plugIns() + QStringLiteral("/Real.tlplugin/Contents")));
        ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/elsewhere/Stranger.tlplugin/Contents")));
        // A link inside the folder that leads out of it.
        ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/elsewhere/Stranger.tlplugin"),
                                plugIns() + QStringLiteral("/Linked.tlplugin")));
    }

    QString plugIns() const { return root.file(OSKPaths::plugInsFolder); }

    // Builds a request as a sender would post it: the user agent's tag, a bundle path that may be
    // empty, and the current date.
    OSKNotification request(const QString &name, const QString &bundlePath) const
    {
        return OSKNotification(
            name, TLNotificationNames::userAgentTag,
            QVariantMap{{TLNotificationNames::scheduleBundlePathKey, bundlePath},
                        {TLNotificationNames::scheduleDateKey, QDateTime::currentDateTimeUtc()}});
    }

    TemporaryRoot root;
};

} // namespace

TEST_F(TLAgentAccessPolicyTest, DecidesEachRequestByItsSenderAndItsBundle)
{
    const TLAgentAccessPolicy policy(agentUid, plugIns());
    const QString real = plugIns() + QStringLiteral("/Real.tlplugin");
    const QString linked = plugIns() + QStringLiteral("/Linked.tlplugin");
    const QString outside = root.path() + QStringLiteral("/elsewhere/Stranger.tlplugin");
    // Starts inside the folder and then climbs out with parent segments. A check on the text's
    // prefix alone would accept it, so it must be refused.
    const QString climbing = plugIns() + QStringLiteral("/../../../../../elsewhere/Stranger.tlplugin");
    const QString act = TLNotificationNames::userAgentMustActEvent;
    const QString warn = TLNotificationNames::userAgentMustAnticipateEvent;
    const QString reload = TLNotificationNames::userAgentMustLoadPrefs;
    const QString updates = TLNotificationNames::userAgentMustCheckUpdates;

    struct Case
    {
        QString name;
        qint64 uid;
        QString path;
        bool allowed;
    };
    // Act and warn need uid 0 and an existing bundle directly inside the plug-ins folder, not the
    // folder itself and not one reached through the link. Reload is allowed for uid 0 only. An
    // update check may come from uid 0 or from the agent's uid. Unknown names and daemon events
    // are refused from every sender.
    const std::vector<Case> cases{
        {act, 0, real, true},
        {warn, 0, real, true},
        {act, qint64(agentUid), real, false},
        {warn, otherUid, real, false},
        {act, 0, outside, false},
        {warn, 0, linked, false},
        {act, 0, climbing, false},
        {act, 0, plugIns(), false},
        {act, 0, plugIns() + QStringLiteral("/Missing.tlplugin"), false},
        {act, 0, QString(), false},
        {reload, 0, QString(), true},
        {reload, qint64(agentUid), QString(), false},
        {updates, 0, QString(), true},
        {updates, qint64(agentUid), QString(), true},
        {updates, otherUid, QString(), false},
        {QStringLiteral("Hello"), 0, QString(), false},
        {TLNotificationNames::daemonMustActEvent, 0, real, false},
    };
    for (const Case &c : cases) {
        // The uid comes from the case. The other credential field holds a fixed value other than
        // -1, so only the uid and the request decide the outcome.
        const bool allowed = policy.mayPost(request(c.name, c.path), OSKPeerCredentials{1234, c.uid});
        EXPECT_EQ(allowed, c.allowed)
            << qPrintable(c.name) << " from uid " << c.uid << " for " << qPrintable(c.path);
    }
    // A peer the kernel said nothing about is trusted with nothing, not even as root.
    EXPECT_FALSE(policy.mayPost(request(reload, QString()), OSKPeerCredentials{-1, 0}));

    const QString log = QString::fromUtf8(root.read(OSKPaths::logFile));
    // A refusal names the request and the sender's uid. A bundle outside the folder also gets a
    // line with its full path.
    EXPECT_TRUE(log.contains(QStringLiteral("Requete UserAgentMustActEvent refusee (uid: 1000)")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("plug-in hors du dossier des plug-ins : ") + outside));
}

// Any local user may ask, with names of their own: a huge name stays one short line that forges none,
// and a flood adds a few lines and a count.
TEST_F(TLAgentAccessPolicyTest, KeepsRefusalsShortEscapedAndFewPerUser)
{
    qint64 now = 0;
    // The clock returns `now` in milliseconds, so the test moves time forward without waiting.
    const TLAgentAccessPolicy policy(agentUid, plugIns(), [&now] { return now; });
    // The name is 20000 repeats of a part holding a line break, a carriage return and text shaped
    // like a log entry's prefix.
    const QString forged = QStringLiteral("x\nJan 01 00:00:00 (1 - 1 - 0 - Agent): forged\r").repeated(20000);
    EXPECT_FALSE(policy.mayPost(request(forged, QString()), OSKPeerCredentials{1234, otherUid}));
    // Together with the long name first, this makes 7301 refusals from one uid within one window.
    for (int i = 0; i < 7300; ++i)
        EXPECT_FALSE(
            policy.mayPost(request(QStringLiteral("Hello"), QString()), OSKPeerCredentials{1234, otherUid}));
    now += OSKPeerLog::windowMs;
    // Once a full window has passed, the held refusals are written as one count line.
    policy.logHeldRefusals();

    const QStringList lines =
        QString::fromUtf8(root.read(OSKPaths::logFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Only linesPerWindow refusals are written as they come; the rest are held and counted. With
    // 7301 refusals and 7291 in the count, ten lines were written at once.
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 1) << qPrintable(lines.join(QLatin1Char('\n')));
    // The long name is cut short, and its line breaks do not split the entry, so the first line
    // stays under 500 characters.
    EXPECT_LT(lines[0].size(), 500) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("caracteres] refusee (uid: 1001) : requete inconnue")))
        << qPrintable(lines[0]);
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral(" 7291 autres requetes refusees en une minute (uid: 1001)")))
        << qPrintable(lines.last());
}
