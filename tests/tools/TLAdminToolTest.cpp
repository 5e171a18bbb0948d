/*
 * Checks tarnoly-admin end to end by running TLAdminTool inside the test process, with in-memory
 * stdout and stderr buffers and a TemporaryRoot as the install root. The base fixture serves no
 * daemon, so it covers usage errors, help and the not-running path. The derived fixture serves a
 * FakeDaemon root object and a FakeDaemonCenter under the daemon's socket name. Its tests then
 * inspect which requests and notifications reached them and what the tool logged. The derived
 * tests need root and are skipped otherwise. Expected messages and exit codes are matched against
 * the text TLAdminTool writes.
 */
#include "TLAdminTool.h"

#include "ChildProcess.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/OSKRemoteReference.h"
#include "ipc/OSKServerConnection.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"

#include <QBuffer>
#include <QDir>
#include <gtest/gtest.h>

namespace {

// The exit code and the complete stdout and stderr text of one run.
struct Outcome
{
    int code = -1;
    QString out;
    QString err;
};

// The exact stderr expected from every command when no daemon answers; matching it whole also pins
// the daemon name that the tool prints.
const QString notRunning =
    QStringLiteral("tarnoly-admin: the daemon is not running (no answer from \"tarnolyd\")\n");
// The first stderr line of a refused change request; a refused read gets a shorter wording
// instead.
const QString scheduleRefusal =
    QStringLiteral("tarnoly-admin: the daemon refused the request (root or an administrator may change "
                   "the schedule)\n");

// One enabled schedule entry at hour:30 on Mondays; the tool checks only that each entry is a
// dictionary, so these values are just carried through.
QVariantMap entry(const QString &type, qint64 hour)
{
    return {{QStringLiteral("Is Enabled"), qint64(1)},
            {QStringLiteral("Action Type"), type},
            {QStringLiteral("Action Hour"), hour},
            {QStringLiteral("Action Minute"), qint64(30)},
            {QStringLiteral("Active On Monday"), qint64(1)}};
}

// Two entries, so the logs report "2 entrees" and the schedule round trip has more than one
// element.
const QVariantList twoEntries{entry(QStringLiteral("com.tarnoly.plugin.Sleep"), 23),
                              entry(QStringLiteral("com.tarnoly.plugin.WakeUp"), 7)};

class TLAdminToolTest : public testing::Test
{
protected:
    // Runs after _root's constructor has pointed TARNOLY_ROOT at the temporary folder, and creates
    // the log file's parent folder inside that root, which the log checks later read through
    // _root.read.
    void SetUp() override
    {
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
    }

    // Builds a new tool on fresh buffers for every call, so output never mixes between runs. The
    // program name is prepended because QCommandLineParser takes the first argument as the
    // application's name, not as a command.
    static Outcome run(const QStringList &arguments)
    {
        QBuffer out;
        QBuffer err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        TLAdminTool tool(out, err);
        const int code = tool.run(QStringList{QStringLiteral("tarnoly-admin")} + arguments);
        return {code, QString::fromUtf8(out.data()), QString::fromUtf8(err.data())};
    }

    // Writes the contents at "/name" inside the root and returns the real path, which the tool
    // receives as FILE. A failed write fails the test but still returns the path.
    QString file(const QString &name, const QByteArray &contents) const
    {
        const QString systemPath = QLatin1Char('/') + name;
        EXPECT_TRUE(_root.write(systemPath, contents));
        return _root.file(systemPath);
    }
    // The same, with the value encoded by OSKPropertyList::toData.
    QString plist(const QString &name, const QVariant &value) const
    {
        return file(name, OSKPropertyList::toData(value));
    }

    TemporaryRoot _root;
};

} // namespace

TEST_F(TLAdminToolTest, UsageErrorsExitWithTwoAndPointToTheHelp)
{
    // Each case gives the arguments after the program name and the message that must follow
    // "tarnoly-admin: ". The empty list reaches "no command given", and "version extra" fails the
    // arity check (0 wanted, 1 given).
    const struct
    {
        QStringList arguments;
        QString says;
    } cases[] = {
        {{}, QStringLiteral("no command given")},
        {{QStringLiteral("frobnicate")}, QStringLiteral("unknown command \"frobnicate\"")},
        {{QStringLiteral("version"), QStringLiteral("extra")}, QStringLiteral("version takes no argument")},
        {{QStringLiteral("set-schedule")}, QStringLiteral("set-schedule takes one FILE")},
        {{QStringLiteral("send-prefs"), QStringLiteral("a"), QStringLiteral("b")},
         QStringLiteral("send-prefs takes one FILE")},
        {{QStringLiteral("--bogus"), QStringLiteral("ping")}, QStringLiteral("Unknown option 'bogus'")},
    };
    for (const auto &c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.code, TLAdminTool::UsageError) << qPrintable(c.arguments.join(u' '));
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("tarnoly-admin: ") + c.says))
            << qPrintable(outcome.err);
        EXPECT_TRUE(outcome.err.contains(QStringLiteral("Try 'tarnoly-admin --help'")))
            << qPrintable(outcome.err);
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}

TEST_F(TLAdminToolTest, HelpAndVersionNeedNoDaemon)
{
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Outcome help = run({option});
        EXPECT_EQ(help.code, TLAdminTool::Success);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: tarnoly-admin ")));
        // Each command must open its own help line after two spaces and be followed by a space.
        // The 18-column padding in helpText supplies that space even for "set-schedule FILE",
        // which is 17 characters long.
        for (const char *command :
             {"version", "ping", "schedule", "set-schedule FILE", "reload", "plugins", "send-prefs FILE"})
            EXPECT_TRUE(help.out.contains(QStringLiteral("\n  ") + QLatin1String(command) + u' ')) << command;
        EXPECT_TRUE(help.err.isEmpty());
    }
    // --version succeeds with no daemon, because it prints the tool's own version; the version
    // command asks the daemon instead.
    const Outcome version = run({QStringLiteral("--version")});
    EXPECT_EQ(version.code, TLAdminTool::Success);
    EXPECT_EQ(version.out, QStringLiteral("tarnoly-admin 2.4.1\n"));
}

TEST_F(TLAdminToolTest, EveryCommandSaysSoWhenTheDaemonIsNotRunning)
{
    const QString schedule = plist(QStringLiteral("schedule.plist"), twoEntries);
    const QString prefs =
        plist(QStringLiteral("prefs.plist"), QVariantMap{{QStringLiteral("Check Updates"), 1}});
    // The files are valid, so set-schedule and send-prefs get past their input checks and reach
    // the daemon lookup like the other commands. With no server, that lookup fails as not running.
    const QList<QStringList> commands{
        {QStringLiteral("version")},
        {QStringLiteral("ping")},
        {QStringLiteral("schedule")},
        {QStringLiteral("set-schedule"), schedule},
        {QStringLiteral("reload")},
        {QStringLiteral("plugins")},
        {QStringLiteral("send-prefs"), prefs},
    };
    for (const QStringList &command : commands) {
        const Outcome outcome = run(command);
        // Failure (1), not UsageError, is what separates a missing daemon from bad input.
        EXPECT_EQ(outcome.code, TLAdminTool::Failure) << qPrintable(command.first());
        EXPECT_EQ(outcome.err, notRunning) << qPrintable(command.first());
        EXPECT_TRUE(outcome.out.isEmpty());
    }
}

namespace {

// Stands in for the daemon inside the test process, which cannot hold the real one: it serves the
// daemon's name, answers what a test sets and records every request that reaches it.
class FakeDaemon : public OSKServedObject
{
public:
    struct Call
    {
        QString operation;
        QVariantList arguments;
    };

    // Records the call first, so even the liveness probe and the center lookup appear in calls.
    // Those two are answered before refuseAll is checked, so a refusing daemon is still found
    // along with its center. Any other operation returns the value stored under its name, or an
    // invalid QVariant when none was set.
    tl::expected<QVariant, OSKCallError> invoke(const QString &operation, const QVariantList &arguments,
                                                const OSKPeerCredentials &) override
    {
        calls.push_back({operation, arguments});
        if (operation == TLCommunicationProtocol::pongOperation)
            return QVariant(true);
        if (operation == TLCommunicationProtocol::communicationCenterOperation)
            return QVariant::fromValue(OSKRemoteReference{TLCommunicationCenter::servedTarget});
        if (refuseAll)
            return tl::unexpected(
                OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("not authorized")});
        return QVariant(answers.value(operation));
    }

    // The calls other than the liveness probe and the center's reference, which send nothing.
    QStringList operationsSent() const
    {
        QStringList sent;
        for (const Call &call : calls)
            if (call.operation != TLCommunicationProtocol::pongOperation &&
                call.operation != TLCommunicationProtocol::communicationCenterOperation)
                sent << call.operation;
        return sent;
    }

    std::vector<Call> calls;
    // Answers keyed by operation name; the keys the tests use must be the operation strings the
    // tool sends.
    QHash<QString, QVariant> answers;
    bool refuseAll = false;
};

// The daemon's communication center, as the fake serves it: records the notifications posted to it.
class FakeDaemonCenter : public OSKServedObject
{
public:
    tl::expected<QVariant, OSKCallError> invoke(const QString &operation, const QVariantList &arguments,
                                                const OSKPeerCredentials &) override
    {
        // Anything other than a one-argument post is a remote error. A post whose argument does
        // not decode is still answered with accept, but it is not recorded.
        if (operation != TLCommunicationCenter::postNotificationOperation || arguments.size() != 1)
            return tl::unexpected(OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("unknown")});
        if (const std::optional<OSKNotification> notification =
                TLCommunicationCenter::decodeNotification(arguments.first()))
            posted.push_back(*notification);
        return QVariant(accept);
    }

    std::vector<OSKNotification> posted;
    bool accept = true;
};

class TLAdminToolWithDaemonTest : public TLAdminToolTest
{
protected:
    void SetUp() override
    {
        TLAdminToolTest::SetUp();
        // GTEST_SKIP returns from SetUp, and gtest then does not run the test body.
        if (!ChildProcess::isRoot())
            GTEST_SKIP()
                << "a client takes only a server running as root for the daemon; run the tests as root";
        // Clears leftover sockets before binding the daemon's name in the system folder.
        OSKUnixSocketPort::clearExistingSockets();
        _port = OSKUnixSocketPort::serverWithName(OSKUnixSocketPort::systemFolder(),
                                                  TLCommunicationCenter::daemonName());
        ASSERT_TRUE(_port);
        _server = std::make_unique<OSKServerConnection>(*_port);
        // Requests to the root target go to _daemon, and those to servedTarget go to _center,
        // which is the reference _daemon hands out for communicationCenterOperation.
        _server->setRootObject(&_daemon);
        _server->registerObject(TLCommunicationCenter::servedTarget, &_center);
    }

    // Declared before _port and _server, and members are destroyed in reverse order. The server
    // therefore goes first and never outlives the objects it dispatches to or the port it was
    // built on.
    FakeDaemon _daemon;
    FakeDaemonCenter _center;
    std::unique_ptr<OSKUnixSocketPort> _port;
    std::unique_ptr<OSKServerConnection> _server;
};

} // namespace

TEST_F(TLAdminToolWithDaemonTest, FilesThatWillNotDoExitWithTwoAndNothingIsSent)
{
    // A 2 MiB data block (2 * 1024 * 1024 = 2097152 bytes of 'x'). The cases expect the file
    // holding it to pass the read limit while its request exceeds one frame, which gives "is too
    // large to send".
    const QVariantMap bigEntry{
        {QStringLiteral("Action Parameters"),
         QVariantMap{{QStringLiteral("Blob"), QByteArray(qsizetype(2) * 1024 * 1024, 'x')}}}};
    // Makes a folder named folder.plist, so send-prefs reaches the is-a-folder check.
    ASSERT_TRUE(QDir().mkpath(_root.file(QStringLiteral("/folder.plist"))));
    // Each problem is matched as a prefix after "path: ", so longer texts from the tool, such as
    // "is a folder, not a file", still match.
    const struct
    {
        QString command;
        QString path;
        QString problem;
    } cases[] = {
        {QStringLiteral("set-schedule"), _root.file(QStringLiteral("/absent.plist")),
         QStringLiteral("no such file")},
        {QStringLiteral("set-schedule"), file(QStringLiteral("garbage.plist"), "Sleep at 23:00, please"),
         QStringLiteral("is not a property list")},
        {QStringLiteral("set-schedule"), plist(QStringLiteral("string.plist"), QStringLiteral("Sleep")),
         QStringLiteral("the root is a string, not an array")},
        {QStringLiteral("set-schedule"),
         plist(QStringLiteral("noschedule.plist"), QVariantMap{{QStringLiteral("Check Updates"), 1}}),
         QStringLiteral("the dictionary holds no \"Schedule Array\"")},
        {QStringLiteral("set-schedule"),
         plist(QStringLiteral("scalar.plist"), QVariantMap{{QStringLiteral("Schedule Array"), qint64(3)}}),
         QStringLiteral("\"Schedule Array\" is an integer, not an array")},
        {QStringLiteral("set-schedule"),
         plist(QStringLiteral("badentry.plist"), QVariantList{twoEntries.first(), QStringLiteral("Sleep")}),
         QStringLiteral("schedule entry 2 is a string, not a dictionary")},
        {QStringLiteral("set-schedule"), plist(QStringLiteral("big.plist"), QVariantList{bigEntry}),
         QStringLiteral("is too large to send")},
        {QStringLiteral("send-prefs"), plist(QStringLiteral("array.plist"), twoEntries),
         QStringLiteral("the root is an array, not a preferences dictionary")},
        {QStringLiteral("send-prefs"),
         plist(QStringLiteral("badprefs.plist"),
               QVariantMap{{QStringLiteral("Schedule Array"), QVariantList{qint64(1)}}}),
         QStringLiteral("schedule entry 1 is an integer, not a dictionary")},
        {QStringLiteral("send-prefs"), _root.file(QStringLiteral("/folder.plist")),
         QStringLiteral("is a folder")},
        {QStringLiteral("send-prefs"),
         plist(QStringLiteral("bigprefs.plist"),
               QVariantMap{{QStringLiteral("Schedule Array"), QVariantList{bigEntry}}}),
         QStringLiteral("is too large to send")},
    };
    for (const auto &c : cases) {
        const Outcome outcome = run({c.command, c.path});
        EXPECT_EQ(outcome.code, TLAdminTool::UsageError) << qPrintable(c.path);
        EXPECT_TRUE(outcome.err.startsWith(QStringLiteral("tarnoly-admin: %1: %2").arg(c.path, c.problem)))
            << qPrintable(outcome.err);
        EXPECT_TRUE(outcome.err.endsWith(QStringLiteral("; nothing was sent\n"))) << qPrintable(outcome.err);
    }
    // No call at all, not even the liveness probe: every file check and size check runs before the
    // tool contacts the daemon.
    EXPECT_TRUE(_daemon.calls.empty());
    EXPECT_TRUE(_center.posted.empty());
}

TEST_F(TLAdminToolWithDaemonTest, SetScheduleSendsTheArrayOfTheFileOrOfItsPreferences)
{
    const QVariantMap prefs{{QStringLiteral("Check Updates"), qint64(1)},
                            {QStringLiteral("Schedule Array"), twoEntries}};
    // Runs once with the bare array and once with a preferences dictionary holding it; both must
    // send the same single setScheduleArray: call carrying the array.
    for (const QString &path :
         {plist(QStringLiteral("array.plist"), twoEntries), plist(QStringLiteral("prefs.plist"), prefs)}) {
        // Cleared so that operationsSent and calls.back() see only this run's requests.
        _daemon.calls.clear();
        const Outcome outcome = run({QStringLiteral("set-schedule"), path});
        EXPECT_EQ(outcome.code, TLAdminTool::Success) << qPrintable(outcome.err);
        ASSERT_EQ(_daemon.operationsSent(), QStringList{QStringLiteral("setScheduleArray:")});
        EXPECT_EQ(_daemon.calls.back().arguments, QVariantList{QVariant(twoEntries)});
    }
    // Two successful runs, each logging two entries, so the line appears twice.
    EXPECT_EQ(QString::fromUtf8(_root.read(OSKPaths::logFile))
                  .count(QStringLiteral("Calendrier envoye au demon (2 "
                                        "entrees)\n")),
              2);
}

TEST_F(TLAdminToolWithDaemonTest, ReadsPrintWhatTheDaemonAnswers)
{
    _daemon.answers.insert(QStringLiteral("version"), QStringLiteral("2.4.1"));
    _daemon.answers.insert(QStringLiteral("availablePlugIns"),
                           QVariantList{QStringLiteral("com.tarnoly.plugin.WakeUp"),
                                        QStringLiteral("com.b.Haltwise"),
                                        QStringLiteral("com.tarnoly.plugin.Sleep")});
    _daemon.answers.insert(QStringLiteral("scheduleArray"), twoEntries);

    // The version command prints whatever string the daemon sends, and ping prints its fixed line
    // for a true answer.
    EXPECT_EQ(run({QStringLiteral("version")}).out, QStringLiteral("2.4.1\n"));
    EXPECT_EQ(run({QStringLiteral("ping")}).out, QStringLiteral("the daemon answers\n"));
    const Outcome plugIns = run({QStringLiteral("plugins")});
    EXPECT_EQ(plugIns.code, TLAdminTool::Success);
    // Printed sorted rather than in answer order: 'b' sorts before 't', and Sleep sorts before
    // WakeUp.
    EXPECT_EQ(plugIns.out,
              QStringLiteral("com.b.Haltwise\ncom.tarnoly.plugin.Sleep\ncom.tarnoly.plugin.WakeUp\n"));

    const Outcome schedule = run({QStringLiteral("schedule")});
    EXPECT_EQ(schedule.code, TLAdminTool::Success);
    // The schedule is written as XML property-list text and must decode back to the same entries.
    EXPECT_TRUE(schedule.out.startsWith(QStringLiteral("<?xml"))) << qPrintable(schedule.out);
    EXPECT_EQ(OSKPropertyList::fromData(schedule.out.toUtf8()), std::optional<QVariant>(twoEntries));

    // Preferences without a schedule: the empty array, which set-schedule takes back as it is.
    _daemon.answers.remove(QStringLiteral("scheduleArray"));
    const Outcome none = run({QStringLiteral("schedule")});
    EXPECT_EQ(none.code, TLAdminTool::Success);
    EXPECT_EQ(OSKPropertyList::fromData(none.out.toUtf8()), std::optional<QVariant>(QVariantList()));
}

TEST_F(TLAdminToolWithDaemonTest, AnswersOfTheWrongShapeAreFailures)
{
    // Each answer has the wrong type: an integer version, a plug-in list holding a non-string, and
    // a string schedule. Each must fail with nothing on stdout.
    _daemon.answers.insert(QStringLiteral("version"), qint64(241));
    _daemon.answers.insert(QStringLiteral("availablePlugIns"), QVariantList{QStringLiteral("a"), qint64(2)});
    _daemon.answers.insert(QStringLiteral("scheduleArray"), QStringLiteral("Sleep"));
    for (const QString &command :
         {QStringLiteral("version"), QStringLiteral("plugins"), QStringLiteral("schedule")}) {
        const Outcome outcome = run({command});
        EXPECT_EQ(outcome.code, TLAdminTool::Failure) << qPrintable(command);
        EXPECT_TRUE(
            outcome.err.startsWith(QStringLiteral("tarnoly-admin: the daemon gave an unexpected answer")))
            << qPrintable(outcome.err);
        EXPECT_TRUE(outcome.out.isEmpty()) << qPrintable(outcome.out);
    }
}

TEST_F(TLAdminToolWithDaemonTest, RefusedRequestsExitWithOneAndSayWhoMay)
{
    _daemon.refuseAll = true;
    const QString schedule = plist(QStringLiteral("schedule.plist"), twoEntries);
    // Both are change requests, so the refusal names who may change the schedule and is followed
    // by the daemon's own message.
    for (const QStringList &command :
         {QStringList{QStringLiteral("set-schedule"), schedule}, QStringList{QStringLiteral("reload")}}) {
        const Outcome outcome = run(command);
        EXPECT_EQ(outcome.code, TLAdminTool::Failure);
        EXPECT_EQ(outcome.err,
                  scheduleRefusal + QStringLiteral("tarnoly-admin: the daemon said: not authorized\n"));
    }
    // A refused read gets the shorter line, without the schedule wording.
    const Outcome version = run({QStringLiteral("version")});
    EXPECT_EQ(version.code, TLAdminTool::Failure);
    EXPECT_TRUE(version.err.startsWith(QStringLiteral("tarnoly-admin: the daemon refused the request\n")));
    // Only accepted changes are logged.
    EXPECT_FALSE(QString::fromUtf8(_root.read(OSKPaths::logFile)).contains(QStringLiteral("Calendrier")));
}

TEST_F(TLAdminToolWithDaemonTest, SendPrefsPostsTheWholeDictionaryAsThePaneDoes)
{
    const QVariantMap prefs{{QStringLiteral("Check Updates"), qint64(0)},
                            {QStringLiteral("Check Updates Frequency"), qint64(2)},
                            {QStringLiteral("Show In Menu Bar"), qint64(1)},
                            {QStringLiteral("Enable Network Administration"), qint64(0)},
                            {QStringLiteral("Prefs Version"), qint64(241)},
                            {QStringLiteral("Schedule Array"), twoEntries}};
    const QString path = plist(QStringLiteral("prefs.plist"), prefs);
    const Outcome sent = run({QStringLiteral("send-prefs"), path});
    EXPECT_EQ(sent.code, TLAdminTool::Success) << qPrintable(sent.err);
    // Exactly one notification, equal in name, tag and dictionary to the file; these literals pin
    // the TLNotificationNames values the tool uses.
    ASSERT_EQ(_center.posted.size(), 1u);
    EXPECT_EQ(_center.posted.front(), OSKNotification(QStringLiteral("DaemonMustReloadPrefs"),
                                                      QStringLiteral("com.tarnoly.Daemon"), prefs));
    // The log counts the Schedule Array entries of the sent preferences, here 2.
    EXPECT_TRUE(QString::fromUtf8(_root.read(OSKPaths::logFile))
                    .contains(QStringLiteral("Preferences envoyees au demon (2 entrees au calendrier)\n")));

    // The center now answers false and the post returns quickly, so the tool reports a refusal
    // rather than a time-out.
    _center.accept = false;
    const Outcome refused = run({QStringLiteral("send-prefs"), path});
    EXPECT_EQ(refused.code, TLAdminTool::Failure);
    EXPECT_EQ(refused.err,
              QStringLiteral("tarnoly-admin: the daemon refused the preferences (root or an administrator "
                             "may change them)\n"));
}
