#include "TLDaemonAccessPolicy.h"

#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr uint consoleUid = 501;
// The one process that the fake authority authorizes, and only for the administrator's action.
constexpr qint64 authorizedPid = 700, authorizedUid = 502;

class FakeAuthority : public OSKAuthority
{
public:
    bool isProcessAuthorized(qint64 pid, qint64 uid, const QString &action) override
    {
        return pid == authorizedPid && uid == authorizedUid && action == TLDaemonAccessPolicy::adminAction;
    }
};

const QStringList openOperations = {
    QStringLiteral("pong"),
    QStringLiteral("communicationCenter"),
    QStringLiteral("version"),
    QStringLiteral("scheduleArray"),
    QStringLiteral("availablePlugIns"),
    QStringLiteral("getPlugInWithIdentifier:"),
};
const QStringList privilegedOperations = {
    QStringLiteral("setScheduleArray:"),
    QStringLiteral("reloadScheduleArray"),
    QStringLiteral("uninstall"),
    QStringLiteral("postNotification:"),
    QStringLiteral("Pong"),
    QString(),
};
const QStringList notifications = {
    QStringLiteral("DaemonMustReloadPrefs"),
    QStringLiteral("DaemonMustRemoveEvent"),
    QStringLiteral("DaemonMustActEvent"),
    QStringLiteral("UserAgentMustLoadPrefs"),
};

// Refusals are logged: every test writes its log into a root of its own, never into the machine's.
class TLDaemonAccessPolicyTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_root.makeParent(OSKPaths::logFile)); }
    QString logText() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }

    TemporaryRoot _root;
    FakeAuthority _authority;
};

} // namespace

TEST_F(TLDaemonAccessPolicyTest, OpensReadingToEveryKnownPeerAndChangesToPrivilegedOnes)
{
    struct Case
    {
        const char *name;
        OSKPeerCredentials peer;
        uint consoleUser;
        bool withAuthority;
        bool privileged;
    };
    const Case cases[] = {
        {"root", {1, 0, 0}, consoleUid, true, true},
        {"root without a console user or authority", {1, 0, 0}, 0, false, true},
        {"console user", {600, consoleUid, 20}, consoleUid, false, true},
        {"authorized other user", {authorizedPid, authorizedUid, 20}, consoleUid, true, true},
        {"authorized other user, no console user", {authorizedPid, authorizedUid, 20}, 0, true, true},
        {"same user, unauthorized process", {authorizedPid + 1, authorizedUid, 20}, consoleUid, true, false},
        {"authorized process, no authority", {authorizedPid, authorizedUid, 20}, consoleUid, false, false},
        {"other user", {800, 503, 20}, consoleUid, true, false},
        {"former console user, nobody at the console", {600, consoleUid, 20}, 0, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TLDaemonAccessPolicy policy([&] { return c.consoleUser; },
                                          c.withAuthority ? &_authority : nullptr);
        for (const QString &operation : openOperations)
            EXPECT_TRUE(policy.mayInvoke(operation, c.peer)) << qPrintable(operation);
        for (const QString &operation : privilegedOperations)
            EXPECT_EQ(policy.mayInvoke(operation, c.peer), c.privileged) << qPrintable(operation);
        for (const QString &name : notifications)
            EXPECT_EQ(policy.mayPost(name, c.peer), c.privileged) << qPrintable(name);
    }
}

// A peer the kernel says nothing about is trusted with nothing, not even a ping, whoever it claims to be.
TEST_F(TLDaemonAccessPolicyTest, RefusesEverythingToAnUnknownPeer)
{
    const TLDaemonAccessPolicy policy([] { return 0u; }, &_authority);
    for (const OSKPeerCredentials &peer :
         {OSKPeerCredentials{}, OSKPeerCredentials{authorizedPid, -1, 20}, OSKPeerCredentials{-1, 0, 0}}) {
        SCOPED_TRACE(peer.pid);
        for (const QString &operation : openOperations + privilegedOperations)
            EXPECT_FALSE(policy.mayInvoke(operation, peer)) << qPrintable(operation);
        for (const QString &name : notifications)
            EXPECT_FALSE(policy.mayPost(name, peer)) << qPrintable(name);
    }
}

TEST_F(TLDaemonAccessPolicyTest, LogsEachRefusalWithTheRequestAndTheCallersUid)
{
    const TLDaemonAccessPolicy policy([] { return consoleUid; }, &_authority);
    const OSKPeerCredentials stranger{800, 503, 20};

    EXPECT_TRUE(policy.mayInvoke(QStringLiteral("pong"), stranger));
    EXPECT_TRUE(policy.mayPost(QStringLiteral("DaemonMustReloadPrefs"), {600, consoleUid, 20}));
    EXPECT_EQ(logText(), QString()) << "an allowed request leaves no line";

    EXPECT_FALSE(policy.mayInvoke(QStringLiteral("uninstall"), stranger));
    EXPECT_FALSE(policy.mayPost(QStringLiteral("DaemonMustActEvent"), stranger));
    EXPECT_FALSE(policy.mayInvoke(QStringLiteral("pong"), OSKPeerCredentials{}));
    const QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << qPrintable(logText());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" Requete uninstall refusee (uid: 503)")))
        << qPrintable(lines[0]);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" Requete DaemonMustActEvent refusee (uid: 503)")))
        << qPrintable(lines[1]);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(" Requete pong refusee (uid: -1)"))) << qPrintable(lines[2]);
}

TEST_F(TLDaemonAccessPolicyTest, KeepsEachRefusalToOneShortLineAndAFloodToACountAMinute)
{
    qint64 now = 0;
    const TLDaemonAccessPolicy policy([] { return consoleUid; }, &_authority, [&now] { return now; });
    const OSKPeerCredentials stranger{800, 503, 20}, other{801, 504, 20};

    // A huge name full of line feeds makes one line, whose length does not follow the name's.
    const QString forged = QStringLiteral("x\nJan 01 00:00:00 (1 - 1 - 0 - Daemon): forged").repeated(20000);
    EXPECT_FALSE(policy.mayInvoke(forged, stranger));
    QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].size(), 400) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" caracteres] refusee (uid: 503)"))) << qPrintable(lines[0]);

    for (int i = 0; i < 10000; ++i)
        EXPECT_FALSE(policy.mayInvoke(QStringLiteral("uninstall"), stranger));
    EXPECT_FALSE(policy.mayInvoke(QStringLiteral("uninstall"), other)) << "each user has a quota of his own";
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 1) << qPrintable(logText());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Requete uninstall refusee (uid: 504)")));

    policy.logHeldRefusals();
    EXPECT_EQ(logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), lines.size())
        << "no count before the minute is over";

    // The minute ends: one count line, and as long as the flood goes on, a count a minute and nothing else.
    now += OSKPeerLog::windowMs;
    for (int i = 0; i < 100; ++i)
        policy.mayInvoke(QStringLiteral("uninstall"), stranger);
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 2) << qPrintable(logText());
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral(" 9991 autres requetes refusees en une minute (uid: 503)")))
        << qPrintable(lines.last());
    now += OSKPeerLog::windowMs;
    policy.logHeldRefusals();
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 3) << qPrintable(logText());
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral(" 100 autres requetes refusees en une minute (uid: 503)")));

    // A quiet minute later the user starts afresh with lines of his own.
    now += OSKPeerLog::windowMs;
    policy.logHeldRefusals();
    EXPECT_FALSE(policy.mayInvoke(QStringLiteral("reloadScheduleArray"), stranger));
    EXPECT_TRUE(logText().endsWith(QStringLiteral(" Requete reloadScheduleArray refusee (uid: 503)\n")));
}
