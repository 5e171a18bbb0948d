#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A process reaches its peers only while it has an object of its own to publish.
class TestController : public QObject, public TLCommunicationProtocol
{};

// A uid of nobody's kind for the real agent, beside the squatter's own.
constexpr uid_t agentUid = 65533;

// The staged daemon as root, and ordinary users' processes against it.
class HardeningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root only, and the users' processes need root to start";
        if (!ChildProcess::reachableByOthers(QStringLiteral(HOSTILE_PEER)))
            GTEST_SKIP() << "the build folder is not reachable by other users";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
    }

    QProcess *startDaemon()
    {
        QProcess *daemon = _system.startDaemon();
        EXPECT_TRUE(_system.waitForLog(QStringLiteral("Lancement du demon (uid: 0).")));
        EXPECT_TRUE(waitUntil([] { return QFile::exists(TLCommunicationCenter::daemonSocketPath()); }, 30000))
            << "the daemon did not publish";
        return daemon;
    }

    static QStringList setprivArguments(uid_t uid, const QString &program)
    {
        return {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                QStringLiteral("--clear-groups"), QStringLiteral("--"), program};
    }

    // A program running as another user until the test ends.
    QProcess *startAs(uid_t uid, const QString &program, const QStringList &arguments)
    {
        return _system.start(QStringLiteral("/usr/bin/setpriv"), setprivArguments(uid, program) + arguments);
    }

    ChildResult hostile(const QStringList &arguments)
    {
        return ChildProcess::runAs(ChildProcess::nobody, QStringLiteral(HOSTILE_PEER), arguments,
                                   _system.environment(), 300000);
    }

    QStringList daemonLines() const
    {
        return _system.log()
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .filter(QStringLiteral(" - Daemon): "));
    }

    static qint64 residentKiB(qint64 pid)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

    StagedSystem _system;
};

} // namespace

TEST_F(HardeningTest, AUsersRefusedRequestsAddShortLinesAndAFloodOnlyAFew)
{
    startDaemon();
    // The daemon goes on logging its own start meanwhile: only the user's lines are counted.
    const QString userTag = QStringLiteral("(uid: %1)").arg(ChildProcess::nobody);
    auto userLines = [&] {
        return _system.log().split(QLatin1Char('\n')).filter(userTag);
    };

    // The name comes whole into the daemon (the largest a frame carries) with line feeds that would forge
    // lines of their own.
    const ChildResult huge =
        hostile({QStringLiteral("refuse"), QStringLiteral("1000000"), QStringLiteral("1")});
    ASSERT_EQ(huge.exitCode, 0) << huge.standardError.constData();
    EXPECT_EQ(huge.standardOutput.trimmed(), QByteArray("1"));
    ASSERT_TRUE(_system.waitForLog(userTag));
    const QStringList lines = userLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_LE(lines[0].toUtf8().size(), 500) << qPrintable(lines[0]);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("...[coupe, 1000000 caracteres] refusee ") + userTag))
        << qPrintable(lines[0]);
    EXPECT_TRUE(
        _system.log().split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^x"))).isEmpty())
        << "a line feed of the name started a line";

    const ChildResult flood =
        hostile({QStringLiteral("refuse"), QStringLiteral("20"), QStringLiteral("10000")});
    ASSERT_EQ(flood.exitCode, 0) << flood.standardError.constData();
    EXPECT_EQ(flood.standardOutput.trimmed(), QByteArray("10000"));
    // A handful of lines, plus a count for each minute that the flood lasted on a slow machine.
    const QStringList refusals = userLines();
    EXPECT_GE(refusals.size(), 10) << qPrintable(refusals.join(QLatin1Char('\n')));
    EXPECT_LE(refusals.size(), 16) << qPrintable(refusals.join(QLatin1Char('\n')));
}

TEST_F(HardeningTest, AReferenceBombFrameIsRefusedWithoutCostingTheDaemonMemory)
{
    QProcess *daemon = startDaemon();
    // A first caller, refused, settles what serving anyone costs (a connection's buffers, the log's first
    // user line), so that what follows is the bomb's own cost.
    const ChildResult first = hostile({QStringLiteral("refuse"), QStringLiteral("5"), QStringLiteral("1")});
    ASSERT_EQ(first.standardOutput.trimmed(), QByteArray("1")) << first.standardError.constData();
    const qint64 before = residentKiB(daemon->processId());
    const ChildResult bomb = hostile({QStringLiteral("bomb")});
    ASSERT_EQ(bomb.exitCode, 0) << bomb.standardOutput.constData() << bomb.standardError.constData();
    const qint64 after = residentKiB(daemon->processId());
    RecordProperty("answered_ms", bomb.standardOutput.trimmed().split(' ').value(1).toStdString());
    RecordProperty("rss_growth_kib", std::to_string(after - before));
#ifndef TARNOLY_SANITIZED
    // AddressSanitizer holds freed blocks in quarantine instead of reusing them: there the resident size
    // also counts what decoding allocated and gave back, which says nothing of what the daemon keeps.
    EXPECT_LT(after - before, 5 * 1024) << before << " KiB before, " << after << " KiB after";
#endif
    EXPECT_EQ(daemon->state(), QProcess::Running);
    // And it still serves the next caller.
    const ChildResult next = hostile({QStringLiteral("refuse"), QStringLiteral("5"), QStringLiteral("1")});
    EXPECT_EQ(next.standardOutput.trimmed(), QByteArray("1"));
}

// Another user tries, without pause, to take every name and folder where the daemon, the agent and the
// pane publish, before and while they do, and while the daemon restarts: each of them still publishes
// and answers, and the other user never takes anything.
TEST_F(HardeningTest, AnotherUserCanTakeNoNameOfTheDaemonTheAgentOrThePane)
{
    const QString runtime = _system.root().file(OSKPaths::userRuntimeFolders);
    ASSERT_TRUE(QDir().mkpath(runtime));
    ::chmod(QFile::encodeName(_system.root().file(QStringLiteral("/run"))).constData(), 0755);
    ::chmod(QFile::encodeName(runtime).constData(), 0755);
    const QStringList targets{
        OSKUnixSocketPort::systemFolder(),
        TLCommunicationCenter::daemonSocketPath(),
        QFileInfo(OSKUnixSocketPort::userFolder(agentUid)).path(),
        OSKUnixSocketPort::userFolder(agentUid),
        TLCommunicationCenter::agentSocketPathOfUser(agentUid),
        TLCommunicationCenter::prefPaneSocketPathOfUser(agentUid),
    };
    QProcess *squatter = startAs(ChildProcess::nobody, QStringLiteral(HOSTILE_PEER),
                                 QStringList{QStringLiteral("squat")} + targets);
    ASSERT_TRUE(squatter->waitForReadyRead(30000)) << "the squatter did not start";
    ASSERT_EQ(squatter->readLine().trimmed(), QByteArray("trying"));

    TestController controller;
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    QProcess *daemon = startDaemon();
    EXPECT_TRUE(waitUntil([&] { return center.pingDaemon(); }, 30000)) << "the daemon does not answer";

    // The user's runtime folder as logind makes it at login, then their agent and pane, named as such
    // through links that others may follow.
    ASSERT_TRUE(_system.root().makeRuntimeFolder(agentUid));
    QTemporaryDir links;
    ASSERT_TRUE(links.isValid());
    ::chmod(links.path().toLocal8Bit().constData(), 0755);
    for (const QString &name : {QStringLiteral("Tarnoly Agent"), QStringLiteral("Tarnoly")}) {
        ASSERT_TRUE(QFile::link(QStringLiteral(CENTER_PEER), links.filePath(name)));
        startAs(agentUid, links.filePath(name), {QStringLiteral("/dev/null")});
    }
    EXPECT_TRUE(waitUntil([&] { return center.pingAgentOfUser(agentUid); }, 30000))
        << "the agent does not answer";
    EXPECT_TRUE(waitUntil([&] { return center.pingPrefPaneOfUser(agentUid); }, 30000))
        << "the pane does not answer";

    // The restart, with the folder gone in between as systemd removes a stopped service's runtime folder.
    // The daemon takes SIGTERM for a power-off and carries on: systemd ends it with SIGKILL.
    daemon->kill();
    ASSERT_TRUE(daemon->waitForFinished(30000));
    ASSERT_TRUE(QDir(OSKUnixSocketPort::systemFolder()).removeRecursively());
    startDaemon();
    EXPECT_TRUE(waitUntil([&] { return center.pingDaemon(); }, 30000))
        << "the restarted daemon does not answer";
    EXPECT_TRUE(center.pingAgentOfUser(agentUid));
    EXPECT_TRUE(center.pingPrefPaneOfUser(agentUid));
    center.setObserver(nullptr);

    squatter->closeWriteChannel();
    ASSERT_TRUE(squatter->waitForFinished(30000));
    const QList<QByteArray> tally = squatter->readAll().trimmed().split(' ');
    ASSERT_EQ(tally.size(), 2);
    EXPECT_GT(tally[0].toLongLong(), 1) << "rounds";
    EXPECT_EQ(tally[1].toLongLong(), 0) << "names taken";
    EXPECT_FALSE(_system.log().contains(QStringLiteral("Socket folder"))) << qPrintable(_system.log());
}

TEST_F(HardeningTest, RootsLinesGoToTheJournalToo)
{
    const QString journald = QStringLiteral("/lib/systemd/systemd-journald");
    if (!QFileInfo(journald).isExecutable() ||
        !QFileInfo(QStringLiteral("/usr/bin/journalctl")).isExecutable())
        GTEST_SKIP() << "systemd's journal is not installed (no systemd-journald or journalctl)";
    // A journal of the test's own, in a mount namespace of its own: the machine's journal (if one runs)
    // and its files stay untouched, and the test runs where no systemd does.
    const QString script = QStringLiteral(R"(
        set -e
        mkdir -p /run/systemd /run/log
        for folder in /run/systemd /run/log /var/log/journal; do
            [ -d $folder ] || continue
            mount -t tmpfs tmpfs $folder || { echo "cannot mount over $folder"; exit 5; }
        done
        mkdir -p /run/systemd/journal
        "$1" >/dev/null 2>&1 &
        journal=$!
        trap 'kill -KILL $daemon $journal 2>/dev/null; wait' EXIT
        for i in $(seq 600); do [ -S /run/systemd/journal/socket ] && break; sleep 0.1; done
        [ -S /run/systemd/journal/socket ] || { echo "journald did not start"; exit 3; }
        "$2" >/dev/null 2>&1 &
        daemon=$!
        for i in $(seq 600); do
            if journalctl -t tarnolyd _PID=$daemon -o cat --no-pager | grep -q "Lancement du demon"; then
                journalctl -t tarnolyd _PID=$daemon -o verbose --no-pager
                exit 0
            fi
            sleep 0.1
        done
        echo "no line in the journal"
        exit 4
    )");
    const ChildResult result =
        ChildProcess::run(QStringLiteral("/usr/bin/unshare"),
                          {QStringLiteral("--mount"), QStringLiteral("--propagation"),
                           QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
                           QStringLiteral("sh"), journald, _system.daemonPath()},
                          _system.environment(), 120000);
    // unshare answers 1 when it may not make the namespace; the script 5 when it may not mount in it,
    // 3 when journald cannot run here at all.
    if (result.finished && (result.exitCode == 1 || result.exitCode == 3 || result.exitCode == 5))
        GTEST_SKIP() << "no journal of the test's own can run here: " << result.standardOutput.constData()
                     << result.standardError.constData();
    ASSERT_EQ(result.exitCode, 0) << result.standardOutput.constData() << result.standardError.constData();
    EXPECT_TRUE(result.standardOutput.contains("MESSAGE=Lancement du demon (uid: 0)."))
        << result.standardOutput.constData();
    EXPECT_TRUE(result.standardOutput.contains("SYSLOG_IDENTIFIER=tarnolyd"))
        << result.standardOutput.constData();
    EXPECT_TRUE(result.standardOutput.contains("TARNOLY_ROLE=Daemon")) << result.standardOutput.constData();
    // The file has it too.
    EXPECT_TRUE(_system.log().contains(QStringLiteral("Daemon): Lancement du demon (uid: 0).")));
}

TEST_F(HardeningTest, LinksInPlaceOfTheLogAndThePreferencesAreNotFollowed)
{
    // What a link would have root write over: a file of root's with its own mode and contents.
    const QString target = _system.root().file(QStringLiteral("/target"));
    ASSERT_TRUE(_system.root().write(QStringLiteral("/target"), "precious\n"));
    ::chmod(target.toLocal8Bit().constData(), 0600);
    auto expectTargetUnchanged = [&] {
        EXPECT_EQ(_system.root().read(QStringLiteral("/target")), QByteArray("precious\n"));
        struct stat status
        {};
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u);
    };
    const QString log = _system.root().file(OSKPaths::logFile);
    const QString prefs = _system.root().file(OSKPaths::preferencesFile);
    const QString refusal =
        QStringLiteral("Fichier refuse, un lien ou un fichier special occupe sa place : ");

    // The log: its lines cannot go there, so the refusal goes to the console (and the journal).
    ASSERT_TRUE(QFile::link(target, log));
    QProcess *daemon = _system.startDaemon();
    daemon->setReadChannel(QProcess::StandardError);
    QByteArray errors;
    EXPECT_TRUE(waitUntil(
        [&] {
            daemon->waitForReadyRead(50);
            errors += daemon->readAllStandardError();
            return errors.contains((refusal + log).toUtf8());
        },
        30000))
        << errors.constData();
    expectTargetUnchanged();
    EXPECT_TRUE(QFileInfo(log).isSymLink());
    daemon->kill();
    daemon->waitForFinished(30000);
    ASSERT_TRUE(QFile::remove(log));

    // The preferences: unreadable through the link, so the daemon writes the defaults, which it refuses.
    ASSERT_TRUE(_system.root().makeParent(OSKPaths::preferencesFile));
    QFile::remove(prefs); // the defaults that the first daemon wrote
    ASSERT_TRUE(QFile::link(target, prefs));
    startDaemon();
    EXPECT_TRUE(_system.waitForLog(refusal + prefs, 30000)) << qPrintable(_system.log());
    expectTargetUnchanged();
    EXPECT_TRUE(QFileInfo(prefs).isSymLink());
}
