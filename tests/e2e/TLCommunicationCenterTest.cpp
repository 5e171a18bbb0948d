/*
 * End-to-end tests of TLCommunicationCenter against real peer processes in a temporary root. Each
 * peer is one test program started through a symlink whose name picks its role: agent, pane or,
 * when the name holds "tarnolyd", daemon. The root reaches the peer through TARNOLY_ROOT, and each
 * peer appends one line per handled notification to a shared record file that the tests read back.
 * After starting a peer, a test polls its socket with real connects until the peer listens, then
 * times posts, pings and lock calls and checks the records and the log file. The fixture needs
 * root: SetUp skips otherwise, and TearDown kills every peer and clears the center's observer.
 */
#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The tag every notification() carries; the first test shows that a notification with another tag
// is accepted but reaches no handler in the peer.
const QString tag = QStringLiteral("com.tarnoly.UserAgent");

// Serves only as the center's observer: the test without an observer shows that the center sends
// nothing unless one is set.
class TestController : public QObject, public TLCommunicationProtocol
{};

// Peers are real processes, named like the agent and the pane of this uid, in a fresh root.
class TLCommunicationCenterTest : public testing::Test
{
protected:
    // Order matters: socket folder cleared first, then the log's parent made, then the runtime
    // folder, so nothing made here is swept by the first clearing.
    void SetUp() override
    {
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the peers run as root so that each may clear and use the socket folder";
        ASSERT_TRUE(_root.isValid());
        // A root process clears the socket folder before its first server port: have it happen now,
        // before any peer publishes.
        OSKUnixSocketPort::initializeClass();
        // Made after that first clearing, whose own line would stand in the way of a silent test.
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        // Creates this uid's runtime folder inside the root before any peer starts and publishes
        // there.
        ASSERT_TRUE(_root.makeRuntimeFolder(_uid));
        // The center is a process-wide singleton, so each test sets the observer anew, and
        // TearDown removes it again.
        TLCommunicationCenter::sharedInstance().setObserver(&_controller);
        // The symlinks go away with the temporary folder when the fixture is destroyed.
        _links.setAutoRemove(true);
    }

    // waitForStarted only waits for the program to start, not for its socket, so callers follow
    // this with waitForSocket.
    QProcess *startPeer(const QString &processName, int hangSeconds = 0)
    {
        const QString link = _links.filePath(processName);
        // The link carries the role name, so the peer takes its role from the link and not from
        // the real program file.
        QFile::link(QStringLiteral(CENTER_PEER), link);
        // Parented to _owner so the QProcess objects are deleted with the fixture; _peers keeps
        // them for killing in TearDown.
        auto *process = new QProcess(&_owner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
        process->setProcessEnvironment(environment);
        // The peer's stderr goes straight to the test's stderr so its complaints show in the test
        // output.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Second argument is how long a "Hang" keeps the peer busy: with 7 a post times out near 5
        // s, and with 2 it is answered after about 2 s.
        process->start(link, {recordPath(), QString::number(hangSeconds)});
        process->waitForStarted();
        _peers << process;
        return process;
    }

    // Passed to every peer as its first argument, so all peers of a test append to this one file.
    QString recordPath() const { return _root.file(QStringLiteral("/records.txt")); }
    QString log() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }
    // One entry per line a peer wrote, such as "Record main first"; SkipEmptyParts drops the empty
    // piece after the final newline.
    QStringList records() const
    {
        return QString::fromUtf8(_root.read(QStringLiteral("/records.txt")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The file appears when the peer binds, a moment before it listens: wait until it takes connections.
    static bool waitForSocket(const QString &path, int timeoutMs = 15000)
    {
        // sun_path takes the path in the local file-name encoding.
        const QByteArray encoded = QFile::encodeName(path);
        // Polls every 50 ms until a connect succeeds or timeoutMs passes.
        return waitUntil([&] { return acceptsConnections(encoded); }, timeoutMs, 50);
    }

    // A real connect, not a file check, because the socket file exists between bind and listen and
    // after its server is gone.
    static bool acceptsConnections(const QByteArray &path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed, so rejecting a path of sun_path's full size leaves room for the
        // terminating zero byte.
        if (size_t(path.size()) >= sizeof(address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // CLOEXEC keeps this descriptor out of peers started later; if socket() fails, connect on
        // -1 fails too and the result is false.
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected =
            ::connect(descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(descriptor);
        return connected;
    }

    // Killing and reaping each peer before the next test stops old servers from answering on the
    // same socket names.
    void TearDown() override
    {
        for (QProcess *peer : std::as_const(_peers)) {
            peer->kill();
            peer->waitForFinished();
        }
        // The observer is a fixture member that is about to be destroyed; clearing it keeps the
        // singleton from holding a dangling pointer.
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
    }

    // An empty text leaves a trailing space in the record, as in "Hang main ".
    OSKNotification notification(const QString &name, const QString &text = {}) const
    {
        return OSKNotification(name, tag, QVariantMap{{QStringLiteral("Text"), text}});
    }

    // Fields are destroyed in reverse order, so _owner deletes the processes before the links
    // folder and the root are removed.
    TemporaryRoot _root;
    QTemporaryDir _links;
    TestController _controller;
    QObject _owner;
    QList<QProcess *> _peers;
    // The effective uid names the per-user agent and pane socket paths.
    const uint _uid = geteuid();
};

} // namespace

// The record is already in the file when the post returns, so the peer handled it before replying,
// and on its main thread.
TEST_F(TLCommunicationCenterTest, APostIsDeliveredOnThePeersMainThreadBeforeItReturns)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    EXPECT_TRUE(center.pingAgentOfUser(_uid));
    ASSERT_TRUE(center.postNotificationToAgentOfUser(
        notification(QStringLiteral("Record"), QStringLiteral("first")), _uid));
    EXPECT_EQ(records(), QStringList{QStringLiteral("Record main first")});
    // A wrong tag reaches nobody there, and the post is still accepted.
    EXPECT_TRUE(center.postNotificationToAgentOfUser(
        OSKNotification(QStringLiteral("Record"), QStringLiteral("com.tarnoly.Daemon")), _uid));
    // Still one line: the daemon-tagged post changed nothing in the records.
    EXPECT_EQ(records().size(), 1);
}

// No peer was started, so all three calls must fail within a second and write no log file at all.
TEST_F(TLCommunicationCenterTest, APostToAnAbsentPeerFailsAtOnceAndSilently)
{
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Record")), _uid));
    EXPECT_FALSE(center.pingDaemon());
    EXPECT_FALSE(center.pingPrefPaneOfUser(_uid));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(QFile::exists(_root.file(OSKPaths::logFile)))
        << qPrintable(QString::fromUtf8(_root.read(OSKPaths::logFile)));
}

// The peer is up and listening, so only the missing observer explains the refusals.
TEST_F(TLCommunicationCenterTest, WithoutAnObserverNothingIsSent)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(nullptr);
    EXPECT_FALSE(center.pingAgentOfUser(_uid));
    EXPECT_FALSE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Record")), _uid));
    EXPECT_TRUE(records().isEmpty());
}

// The peer sleeps 7 s on Hang; the post gives up between 4.9 and 6.5 s, so the time-out is about 5
// s.
TEST_F(TLCommunicationCenterTest, AHungPeerTimesOutAndTheLockIsFreeAgain)
{
    startPeer(QStringLiteral("Tarnoly Agent"), 7);
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Hang")), _uid));
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_LT(timer.elapsed(), 6500);
    // The peer wakes two seconds later and answers the next post within its time-out.
    EXPECT_TRUE(center.postNotificationToAgentOfUser(
        notification(QStringLiteral("Record"), QStringLiteral("after")), _uid));
    // The late Hang is still recorded, and it comes first because the peer handles one
    // notification at a time.
    EXPECT_EQ(records(), (QStringList{QStringLiteral("Hang main "), QStringLiteral("Record main after")}));
}

// The main thread takes the agent's lock, so posts from other threads must wait for it.
TEST_F(TLCommunicationCenterTest, APostWaitsForThePeersLockHeldByAnotherThread)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    ASSERT_TRUE(center.lockAgentAccessForUser(_uid));
    QElapsedTimer timer;
    timer.start();
    QFuture<bool> refused = QtConcurrent::run([&] {
        return center.postNotificationToAgentOfUser(
            notification(QStringLiteral("Record"), QStringLiteral("while locked")), _uid);
    });
    // result() blocks until the waiting post gives up, about 5 s later, without the lock ever
    // being freed.
    EXPECT_FALSE(refused.result());
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_LT(timer.elapsed(), 6500);
    EXPECT_TRUE(records().isEmpty());

    // A post that is waiting goes ahead once the lock is released.
    QFuture<bool> waiting = QtConcurrent::run([&] {
        return center.postNotificationToAgentOfUser(
            notification(QStringLiteral("Record"), QStringLiteral("after")), _uid);
    });
    // After 300 ms the second post is still blocked: nothing has been recorded yet.
    QThread::msleep(300);
    EXPECT_TRUE(records().isEmpty());
    center.unlockAgentAccessForUser(_uid);
    EXPECT_TRUE(waiting.result());
    EXPECT_EQ(records(), QStringList{QStringLiteral("Record main after")});
}

// While the main thread waits for a peer, its timers run inside that wait, as the daemon's tick does: one
// that calls the same peer must not wait for the lock its own thread holds.
TEST_F(TLCommunicationCenterTest, AThreadHoldingAPeersLockIsRefusedItAgainAtOnce)
{
    // With 2 s the Hang post succeeds, leaving the 500 ms timer to fire inside its wait.
    startPeer(QStringLiteral("Tarnoly Agent"), 2);
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    bool nestedPing = true;
    bool nestedAwaiting = false;
    qint64 nestedElapsed = -1;
    // Runs during the post's wait: it checks that the center reports a wait in progress and times
    // a ping to the same peer.
    QTimer::singleShot(500, [&] {
        nestedAwaiting = center.isAwaitingReply();
        QElapsedTimer clock;
        clock.start();
        nestedPing = center.pingAgentOfUser(_uid);
        nestedElapsed = clock.elapsed();
    });
    EXPECT_FALSE(center.isAwaitingReply());
    EXPECT_TRUE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Hang")), _uid));
    ASSERT_GE(nestedElapsed, 0) << "the timer did not fire during the post";
    EXPECT_TRUE(nestedAwaiting);
    // The ping from inside the wait is refused at once, not after a time-out, because this thread
    // already holds the lock.
    EXPECT_FALSE(nestedPing);
    EXPECT_LT(nestedElapsed, 1000);
    EXPECT_FALSE(center.isAwaitingReply());

    // Held outside any wait, the lock refuses its own thread just as fast, and serves it once released.
    ASSERT_TRUE(center.lockAgentAccessForUser(_uid));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Record")), _uid));
    EXPECT_LT(clock.elapsed(), 1000);
    center.unlockAgentAccessForUser(_uid);
    EXPECT_TRUE(center.postNotificationToAgentOfUser(
        notification(QStringLiteral("Record"), QStringLiteral("after")), _uid));
    EXPECT_EQ(records(), (QStringList{QStringLiteral("Hang main "), QStringLiteral("Record main after")}));
}

// A socket file that nobody listens at any more, as a crashed peer leaves it.
TEST_F(TLCommunicationCenterTest, APeerThatAcceptsNoConnectionIsRefusedAndLogged)
{
    // Starting from an empty socket folder, so the only file at each name is the stale one this
    // loop makes.
    OSKUnixSocketPort::clearExistingSockets();
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    struct Case
    {
        QString path;
        std::function<bool()> post;
        QString line;
    };
    const OSKNotification record = notification(QStringLiteral("Record"));
    const Case cases[] = {
        {TLCommunicationCenter::daemonSocketPath(), [&] { return center.postNotificationToDaemon(record); },
         QStringLiteral("Could NOT connect to Daemon")},
        {TLCommunicationCenter::agentSocketPathOfUser(_uid),
         [&] { return center.postNotificationToAgentOfUser(record, _uid); },
         QStringLiteral("Could NOT connect to Agent")},
        {TLCommunicationCenter::prefPaneSocketPathOfUser(_uid),
         [&] { return center.postNotificationToPrefPaneOfUser(record, _uid); },
         QStringLiteral("Could NOT connect to PrefPane")},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(qPrintable(test.path));
        // Splits the socket path into its folder and file name for serverWithName.
        const QFileInfo place(test.path);
        std::unique_ptr<OSKUnixSocketPort> stale =
            OSKUnixSocketPort::serverWithName(place.path(), place.fileName());
        ASSERT_TRUE(stale);
        // invalidate leaves the socket file in place with no listener, as the next check shows.
        stale->invalidate();
        ASSERT_TRUE(QFile::exists(test.path));
        EXPECT_FALSE(test.post());
        // The matching failure line must be the last one in the log.
        EXPECT_TRUE(log().endsWith(test.line + QLatin1Char('\n'))) << qPrintable(log());
    }
}

// A Die makes the peer's server die; the peer reports it once in the log and publishes its socket
// again.
TEST_F(TLCommunicationCenterTest, APeerWhoseServerDiesSaysSoAndPublishesAnew)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    const QString path = TLCommunicationCenter::agentSocketPathOfUser(_uid);
    ASSERT_TRUE(waitForSocket(path));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    ASSERT_TRUE(center.postNotificationToAgentOfUser(notification(QStringLiteral("Die")), _uid));
    // Well before the 10-second self-check, which would bring the file back as well.
    ASSERT_TRUE(waitForSocket(path, 5000));
    EXPECT_TRUE(center.postNotificationToAgentOfUser(
        notification(QStringLiteral("Record"), QStringLiteral("after")), _uid));
    EXPECT_EQ(records(), (QStringList{QStringLiteral("Die main "), QStringLiteral("Record main after")}));
    EXPECT_EQ(log().count(QStringLiteral("-[TLCommunicationCenter connectionHasDied:]\n")), 1)
        << qPrintable(log());
}

// Each peer is told to call the other at the same time; neither call may block the other.
TEST_F(TLCommunicationCenterTest, TwoPeersCallingEachOtherAtOnceBothGetAnswers)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::agentSocketPathOfUser(_uid)));
    startPeer(QStringLiteral("Tarnoly"));
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::prefPaneSocketPathOfUser(_uid)));
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    QFuture<bool> agent = QtConcurrent::run(
        [&] { return center.postNotificationToAgentOfUser(notification(QStringLiteral("CallPane")), _uid); });
    QFuture<bool> pane = QtConcurrent::run([&] {
        return center.postNotificationToPrefPaneOfUser(notification(QStringLiteral("CallAgent")), _uid);
    });
    EXPECT_TRUE(agent.result());
    EXPECT_TRUE(pane.result());
    const QStringList lines = records();
    EXPECT_EQ(lines.count(QStringLiteral("CallPane main accepted")), 1)
        << qPrintable(lines.join(QLatin1Char('|')));
    EXPECT_EQ(lines.count(QStringLiteral("CallAgent main accepted")), 1)
        << qPrintable(lines.join(QLatin1Char('|')));
    // One Hello in each peer shows that both calls got through.
    EXPECT_EQ(lines.filter(QStringLiteral("Hello main from")).size(), 2);
}

// Removing the file leaves the peer listening on a socket nobody can reach by name.
TEST_F(TLCommunicationCenterTest, APeerRepublishesAfterItsSocketFileIsRemoved)
{
    startPeer(QStringLiteral("Tarnoly Agent"));
    const QString path = TLCommunicationCenter::agentSocketPathOfUser(_uid);
    ASSERT_TRUE(waitForSocket(path));
    ASSERT_TRUE(QFile::remove(path));
    // The self-check comes every 10 seconds; the margin is for a loaded or instrumented build, since
    // without the self-check the socket never comes back at all.
    ASSERT_TRUE(waitForSocket(path));
    EXPECT_TRUE(TLCommunicationCenter::sharedInstance().pingAgentOfUser(_uid));
}

// An impostor running as nobody publishes at the daemon's name; the client must treat it as
// absent.
TEST_F(TLCommunicationCenterTest, AServerOfAnotherUserBehindTheDaemonsNameCountsAsAbsent)
{
    // A daemon's folder that another user came to own, where the impostor may publish: the client's own
    // check of who serves the name is what is left.
    OSKUnixSocketPort::clearExistingSockets();
    // The folder now belongs to nobody, so the impostor can create its socket there.
    ASSERT_EQ(::chown(QFile::encodeName(OSKUnixSocketPort::systemFolder()).constData(), ChildProcess::nobody,
                      ChildProcess::nobody),
              0);
    ::chmod(_root.path().toLocal8Bit().constData(), 0755);
    ::chmod(_links.path().toLocal8Bit().constData(), 0755);
    // Any process whose name holds "tarnolyd" publishes under the daemon's name.
    const QString link = _links.filePath(QStringLiteral("fake-tarnolyd"));
    QFile::link(QStringLiteral(CENTER_PEER), link);
    auto *impostor = new QProcess(&_owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
    const ReachableProgram reachable(link);
    reachable.prepare(environment);
    impostor->setProcessEnvironment(environment);
    // setpriv runs the impostor as nobody with no supplementary groups; /dev/null is its record
    // file.
    impostor->start(QStringLiteral("/usr/bin/setpriv"),
                    {QStringLiteral("--reuid=%1").arg(ChildProcess::nobody),
                     QStringLiteral("--regid=%1").arg(ChildProcess::nobody), QStringLiteral("--clear-groups"),
                     reachable.path(), QStringLiteral("/dev/null")});
    _peers << impostor;
    ASSERT_TRUE(waitForSocket(TLCommunicationCenter::daemonSocketPath()));
    // The socket accepts connections, yet ping and post both fail, because the serving process is
    // not of the expected user.
    EXPECT_FALSE(TLCommunicationCenter::sharedInstance().pingDaemon());
    EXPECT_FALSE(TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
        notification(QStringLiteral("Record"))));
}
