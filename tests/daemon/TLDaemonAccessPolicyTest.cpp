#include "TLDaemonAccessPolicy.h"

#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Need = TLDaemonAccessPolicy::Need;

constexpr qint64 consoleUid = 501;
// The one process that the fake authority authorizes, and only for the administrator's action.
constexpr qint64 authorizedPid = 700, authorizedUid = 502;

// Answers as polkit would for one subject, and keeps what it was asked; with `deferred` it keeps the
// answer until the test gives it, as polkit does while a person types.
class FakeAuthority : public OSKAuthority
{
public:
    bool isProcessAuthorized(qint64 pid, qint64 uid, const QString &action) override
    {
        return pid == authorizedPid && uid == authorizedUid && action == TLDaemonAccessPolicy::adminAction;
    }
    void checkProcess(qint64 pid, qint64 uid, const QString &action, bool allowInteraction,
                      const std::function<void(bool)> &answer) override
    {
        asked.push_back(allowInteraction);
        if (deferred)
            pending.push_back([=, this] { answer(isProcessAuthorized(pid, uid, action)); });
        else
            answer(isProcessAuthorized(pid, uid, action));
    }

    bool deferred = false;
    std::vector<bool> asked; // the interaction flag of each check
    std::vector<std::function<void()>> pending;
};

const OSKNotification notification(const QString &name)
{
    return OSKNotification(name, QStringLiteral("com.tarnoly.Daemon"));
}

// The decision when it is made at once; nothing while it waits.
std::optional<bool> decideInvoke(TLDaemonAccessPolicy &policy, const QString &operation,
                                 const OSKPeerCredentials &peer, bool interactive = false)
{
    std::optional<bool> decision;
    policy.authorizeInvoke(operation, peer, interactive, [&](bool allowed) { decision = allowed; });
    return decision;
}

std::optional<bool> decidePost(TLDaemonAccessPolicy &policy, const QString &name,
                               const OSKPeerCredentials &peer)
{
    std::optional<bool> decision;
    policy.authorizePost(notification(name), peer, false, [&](bool allowed) { decision = allowed; });
    return decision;
}

// Refusals are logged: every test writes its log into a root of its own, never into the machine's.
class TLDaemonAccessPolicyTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_root.makeParent(OSKPaths::logFile)); }
    QString logText() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }
    // The console user's session holds the occurrences named in requests about them.
    TLDaemonAccessPolicy policy(OSKAuthority *authority, std::function<qint64()> clockMs = {})
    {
        return TLDaemonAccessPolicy(
            authority, [](const OSKNotification &, qint64 uid) { return uid == consoleUid; },
            std::move(clockMs));
    }

    TemporaryRoot _root;
    FakeAuthority _authority;
};

} // namespace

TEST(TLDaemonAccessPolicyNeeds, ReadsAreOpenSessionRequestsAreTheSessionsAndEverythingElseIsAChange)
{
    const std::pair<const char *, Need> operations[] = {
        {"pong", Need::Anyone},
        {"communicationCenter", Need::Anyone},
        {"version", Need::Anyone},
        {"scheduleArray", Need::Anyone},
        {"availablePlugIns", Need::Anyone},
        {"getPlugInWithIdentifier:", Need::Anyone},
        {"setScheduleArray:", Need::Administrator},
        {"reloadScheduleArray", Need::Administrator},
        {"uninstall", Need::Administrator},
        {"postNotification:", Need::Administrator},
        {"Pong", Need::Administrator},
        {"", Need::Administrator},
    };
    for (const auto &[operation, need] : operations)
        EXPECT_EQ(TLDaemonAccessPolicy::needOfOperation(QString::fromLatin1(operation)), need) << operation;
    const std::pair<const char *, Need> notifications[] = {
        {"DaemonMustRemoveEvent", Need::SessionUser},   {"DaemonMustActEvent", Need::SessionUser},
        {"DaemonMustReloadPrefs", Need::Administrator}, {"UserAgentMustLoadPrefs", Need::Administrator},
        {"daemonmustremoveevent", Need::Administrator},
    };
    for (const auto &[name, need] : notifications)
        EXPECT_EQ(TLDaemonAccessPolicy::needOfNotification(QString::fromLatin1(name)), need) << name;
}

TEST_F(TLDaemonAccessPolicyTest, GrantsChangesToRootAndToWhomPolkitAuthorizesNeverToTheConsoleUserAsSuch)
{
    struct Case
    {
        const char *name;
        OSKPeerCredentials peer;
        bool withAuthority;
        bool change;  // save, set, reload, uninstall
        bool session; // Cancel, act handed back
    };
    const Case cases[] = {
        {"root", {1, 0, 0}, true, true, true},
        {"root without an authority", {1, 0, 0}, false, true, true},
        {"console user, not authorized", {600, consoleUid, 20}, true, false, true},
        {"authorized other user", {authorizedPid, authorizedUid, 20}, true, true, false},
        {"same user, unauthorized process", {authorizedPid + 1, authorizedUid, 20}, true, false, false},
        {"authorized process, no authority", {authorizedPid, authorizedUid, 20}, false, false, false},
        {"other user", {800, 503, 20}, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLDaemonAccessPolicy subject = policy(c.withAuthority ? &_authority : nullptr);
        for (const QString &operation : {QStringLiteral("version"), QStringLiteral("scheduleArray")})
            EXPECT_EQ(decideInvoke(subject, operation, c.peer), true) << qPrintable(operation);
        for (const QString &operation :
             {QStringLiteral("setScheduleArray:"), QStringLiteral("reloadScheduleArray"),
              QStringLiteral("uninstall"), QStringLiteral("unknown")})
            EXPECT_EQ(decideInvoke(subject, operation, c.peer), c.change) << qPrintable(operation);
        EXPECT_EQ(decidePost(subject, QStringLiteral("DaemonMustReloadPrefs"), c.peer), c.change);
        EXPECT_EQ(decidePost(subject, QStringLiteral("UserAgentMustLoadPrefs"), c.peer), c.change);
        for (const QString &name :
             {QStringLiteral("DaemonMustRemoveEvent"), QStringLiteral("DaemonMustActEvent")})
            EXPECT_EQ(decidePost(subject, name, c.peer), c.session) << qPrintable(name);
    }
}

// A peer the kernel says nothing about is trusted with nothing, not even a ping, whoever it claims to be.
TEST_F(TLDaemonAccessPolicyTest, RefusesEverythingToAnUnknownPeer)
{
    TLDaemonAccessPolicy subject = policy(&_authority);
    for (const OSKPeerCredentials &peer :
         {OSKPeerCredentials{}, OSKPeerCredentials{authorizedPid, -1, 20}, OSKPeerCredentials{-1, 0, 0}}) {
        SCOPED_TRACE(peer.pid);
        for (const QString &operation : {QStringLiteral("pong"), QStringLiteral("uninstall")})
            EXPECT_EQ(decideInvoke(subject, operation, peer), false) << qPrintable(operation);
        for (const QString &name :
             {QStringLiteral("DaemonMustReloadPrefs"), QStringLiteral("DaemonMustActEvent")})
            EXPECT_EQ(decidePost(subject, name, peer), false) << qPrintable(name);
    }
    EXPECT_TRUE(_authority.asked.empty()) << "polkit is not asked about a peer nobody vouches for";
}

// polkit may wait for a person: the decision comes when it answers, with interaction asked for only by a
// caller that has a person at hand, and polkit is asked only about changes by someone else than root.
TEST_F(TLDaemonAccessPolicyTest, AsksPolkitForChangesOnlyAndDecidesWhenItAnswers)
{
    _authority.deferred = true;
    TLDaemonAccessPolicy subject = policy(&_authority);
    const OSKPeerCredentials authorized{authorizedPid, authorizedUid, 20}, stranger{800, 503, 20};

    EXPECT_EQ(decideInvoke(subject, QStringLiteral("version"), stranger), true);
    EXPECT_EQ(decideInvoke(subject, QStringLiteral("uninstall"), {1, 0, 0}), true);
    EXPECT_EQ(decidePost(subject, QStringLiteral("DaemonMustRemoveEvent"), {600, consoleUid, 20}), true);
    EXPECT_TRUE(_authority.asked.empty());

    std::optional<bool> settings, tool;
    subject.authorizePost(notification(QStringLiteral("DaemonMustReloadPrefs")), authorized, true,
                          [&](bool allowed) { settings = allowed; });
    subject.authorizeInvoke(QStringLiteral("setScheduleArray:"), stranger, false,
                            [&](bool allowed) { tool = allowed; });
    EXPECT_EQ(_authority.asked, (std::vector<bool>{true, false}));
    EXPECT_FALSE(settings);
    EXPECT_FALSE(tool);
    for (const std::function<void()> &answer : _authority.pending)
        answer();
    EXPECT_EQ(settings, true);
    EXPECT_EQ(tool, false);
    EXPECT_TRUE(logText().endsWith(QStringLiteral(" Requete setScheduleArray: refusee (uid: 503)\n")))
        << qPrintable(logText());
}

TEST_F(TLDaemonAccessPolicyTest, LogsEachRefusalWithTheRequestAndTheCallersUid)
{
    TLDaemonAccessPolicy subject = policy(&_authority);
    const OSKPeerCredentials stranger{800, 503, 20};

    EXPECT_EQ(decideInvoke(subject, QStringLiteral("pong"), stranger), true);
    EXPECT_EQ(
        decidePost(subject, QStringLiteral("DaemonMustReloadPrefs"), {authorizedPid, authorizedUid, 20}),
        true);
    EXPECT_EQ(logText(), QString()) << "an allowed request leaves no line";

    EXPECT_EQ(decideInvoke(subject, QStringLiteral("uninstall"), stranger), false);
    EXPECT_EQ(decidePost(subject, QStringLiteral("DaemonMustActEvent"), stranger), false);
    EXPECT_EQ(decideInvoke(subject, QStringLiteral("pong"), OSKPeerCredentials{}), false);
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
    TLDaemonAccessPolicy subject = policy(&_authority, [&now] { return now; });
    const OSKPeerCredentials stranger{800, 503, 20}, other{801, 504, 20};

    // A huge name full of line feeds makes one line, whose length does not follow the name's.
    const QString forged = QStringLiteral("x\nJan 01 00:00:00 (1 - 1 - 0 - Daemon): forged").repeated(20000);
    EXPECT_FALSE(*decideInvoke(subject, forged, stranger));
    QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LT(lines[0].size(), 400) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" caracteres] refusee (uid: 503)"))) << qPrintable(lines[0]);

    for (int i = 0; i < 10000; ++i)
        EXPECT_FALSE(*decideInvoke(subject, QStringLiteral("uninstall"), stranger));
    EXPECT_FALSE(*decideInvoke(subject, QStringLiteral("uninstall"), other))
        << "each user has a quota of his own";
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 1) << qPrintable(logText());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Requete uninstall refusee (uid: 504)")));

    subject.logHeldRefusals();
    EXPECT_EQ(logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), lines.size())
        << "no count before the minute is over";

    // The minute ends: one count line, and as long as the flood goes on, a count a minute and nothing else.
    now += OSKPeerLog::windowMs;
    for (int i = 0; i < 100; ++i)
        decideInvoke(subject, QStringLiteral("uninstall"), stranger);
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 2) << qPrintable(logText());
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral(" 9991 autres requetes refusees en une minute (uid: 503)")))
        << qPrintable(lines.last());
    now += OSKPeerLog::windowMs;
    subject.logHeldRefusals();
    lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), OSKPeerLog::linesPerWindow + 3) << qPrintable(logText());
    EXPECT_TRUE(
        lines.last().endsWith(QStringLiteral(" 100 autres requetes refusees en une minute (uid: 503)")));

    // A quiet minute later the user starts afresh with lines of his own.
    now += OSKPeerLog::windowMs;
    subject.logHeldRefusals();
    EXPECT_FALSE(*decideInvoke(subject, QStringLiteral("reloadScheduleArray"), stranger));
    EXPECT_TRUE(logText().endsWith(QStringLiteral(" Requete reloadScheduleArray refusee (uid: 503)\n")));
}
