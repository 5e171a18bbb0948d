/*
 * Tests that plug-in objects relay occurrence requests to a peer process through the communication
 * center. The daemon side asks the console user's agent to anticipate or act, and the agent side
 * hands an occurrence back to the daemon or asks for its removal. Each test starts a peer from the
 * PLUGIN_PEER executable through a link named like the process it stands for, and waits until the
 * peer's socket file exists. It then drives the plug-in object in this process and checks the
 * peer's record file and the log inside the temporary root. Peers are killed and the observer is
 * cleared in TearDown.
 */
#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"
#include "plugins/TLDaemonPlugIn.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Adds nothing to its bases; it serves only as the object the communication center reports to.
class TestController : public QObject, public TLCommunicationProtocol
{};

// The plug-in objects run here; their peers are real processes named like the daemon and the agent, in
// a fresh root, and the console user comes from a logind on a private system bus. A process binds the
// system bus at its first use, so one bus serves every test of this program.
class TLPlugInRelayTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        systemBus = new PrivateDBus(PrivateDBus::Role::SystemBus);
        // A failure here is only recorded; SetUp asserts it, so each test fails on its own instead
        // of the whole suite setup failing.
        logindStarted = systemBus->isValid() && LogindStandIn::start(*systemBus);
    }

    static void TearDownTestSuite()
    {
        // The bus lives from the first test to the last, matching the one binding the process
        // makes.
        delete systemBus;
        systemBus = nullptr;
    }

    void SetUp() override
    {
        // Skipping comes first, so a non-root run never touches the root, the bus or the ports.
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the peers run as root so that each may clear and use the socket folder";
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        ASSERT_TRUE(_root.makeRuntimeFolder(geteuid()));
        ASSERT_TRUE(logindStarted);
        // Makes this process's user the console user, so an agent published at
        // agentSocketPathOfUser(geteuid()) is the one the daemon side reaches.
        ASSERT_NO_FATAL_FAILURE(setConsoleUser(geteuid()));
        // A root process clears the socket folder at its first use of the ports: before any peer publishes.
        OSKUnixSocketPort::initializeClass();
        // Cleared again in TearDown, so the center never keeps a pointer to a destroyed fixture.
        TLCommunicationCenter::sharedInstance().setObserver(&_controller);
        _bundle = OSKBundle::bundleWithPath(QStringLiteral(PLUGINS_DIR "/Complete.tlplugin"));
        ASSERT_NE(_bundle, nullptr);
    }

    void TearDown() override
    {
        // Each peer is killed and awaited, so none keeps its socket open or appends records once
        // the next test starts; the QProcess objects are deleted with _owner.
        for (QProcess *peer : std::as_const(_peers)) {
            peer->kill();
            peer->waitForFinished();
        }
        TLCommunicationCenter::sharedInstance().setObserver(nullptr);
    }

    // The newest active session of seat0 is the console's.
    static void setConsoleUser(uint uid)
    {
        // The counter is shared by every test of the program, so each call adds a new session (s1,
        // s2, ...). Because the newest one wins, each call hands the console to uid; in
        // OnlyTheConsoleUsersAgentIsAsked, SetUp's session for geteuid() is followed by one for
        // geteuid() + 4321.
        static int sessions = 0;
        const QString session = QStringLiteral("s%1").arg(++sessions);
        ASSERT_TRUE(LogindStandIn::addSession(*systemBus, session, uid, QStringLiteral("tluser%1").arg(uid)));
    }

    void startPeer(const QString &processName, const QString &socketPath)
    {
        // The link lives in this fixture's own _links folder, so the same process name can be
        // linked again by every test without clashing.
        const QString link = _links.filePath(processName);
        ASSERT_TRUE(QFile::link(QStringLiteral(PLUGIN_PEER), link));
        auto *process = new QProcess(&_owner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The peer works in the same temporary root, so its socket and record file are the ones
        // this process looks at.
        environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The record file path is the peer's only argument; it appends one JSON line for each
        // request it observes.
        process->start(link, {_root.file(QStringLiteral("/records.jsonl"))});
        ASSERT_TRUE(process->waitForStarted());
        _peers << process;
        // A started process is not yet listening; the socket file exists only once the peer has
        // created its server connection, and the wait gives up after 15000 ms.
        ASSERT_TRUE(waitUntil([&] { return QFile::exists(socketPath); }, 15000))
            << "the peer never published " << qPrintable(socketPath);
    }

    QList<QJsonObject> records() const
    {
        QList<QJsonObject> parsed;
        // The file ends with a newline, so the last split piece is empty and is skipped; a missing
        // or empty file gives no records.
        for (const QByteArray &line : _root.read(QStringLiteral("/records.jsonl")).split('\n')) {
            if (!line.isEmpty())
                parsed << QJsonDocument::fromJson(line).object();
        }
        return parsed;
    }

    int logged(const QString &line) const
    {
        // Counts every occurrence of the text in the log, so a test can check how many times a
        // failure was reported.
        return QString::fromUtf8(_root.read(OSKPaths::logFile)).count(line);
    }

    // Both sides get the same parameters and date, so requests can be compared against _parameters
    // and _date.
    template<typename PlugIn> void serveOccurrence(PlugIn &plugIn) const
    {
        plugIn.setParameters(_parameters);
        plugIn.setCalendarDate(_date);
    }

    static inline PrivateDBus *systemBus = nullptr;
    static inline bool logindStarted = false;
    TemporaryRoot _root;
    QTemporaryDir _links;
    TestController _controller;
    QObject _owner;
    QList<QProcess *> _peers;
    OSKBundle *_bundle = nullptr;
    const QVariantMap _parameters{{QStringLiteral("Alert"), 1}, {QStringLiteral("Delay before alert"), 60}};
    // A zoned date: it is written with its offset, and comparing it after parsing checks that the
    // instant survived.
    const QDateTime _date{QDate(2024, 5, 17), QTime(23, 0), QTimeZone("Europe/Paris")};
};

QStringList keysOf(const QJsonObject &record)
{
    return record.value(QStringLiteral("userInfo")).toObject().keys();
}

QJsonValue infoValue(const QJsonObject &record, const char *key)
{
    return record.value(QStringLiteral("userInfo")).toObject().value(QLatin1String(key));
}

} // namespace

TEST_F(TLPlugInRelayTest, TheDaemonSideAsksTheConsoleUsersAgentToWarnAndToAct)
{
    ASSERT_NO_FATAL_FAILURE(
        startPeer(QStringLiteral("Tarnoly Agent"), TLCommunicationCenter::agentSocketPathOfUser(geteuid())));
    // true asks the class, as for a request.
    std::unique_ptr<TLDaemonPlugIn> daemon = TLPlugInLoader::daemonPlugIn(_bundle, true);
    ASSERT_NE(daemon, nullptr);
    serveOccurrence(*daemon);

    EXPECT_TRUE(daemon->anticipateInUserAgentNow());
    EXPECT_TRUE(daemon->actInUserAgentNow());
    daemon->setParameters(std::nullopt);
    // Without parameters the request is still sent.
    EXPECT_TRUE(daemon->actInUserAgentNow());

    const QList<QJsonObject> sent = records();
    // One record per successful call, in the order the calls were made.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].value(QStringLiteral("name")), QStringLiteral("UserAgentMustAnticipateEvent"));
    EXPECT_EQ(sent[1].value(QStringLiteral("name")), QStringLiteral("UserAgentMustActEvent"));
    const QStringList allKeys{QStringLiteral("Schedule Bundle Path"), QStringLiteral("Schedule Date"),
                              QStringLiteral("Schedule Parameters")};
    for (const QJsonObject &request : sent) {
        EXPECT_EQ(request.value(QStringLiteral("object")), QStringLiteral("com.tarnoly.UserAgent"));
        // QJsonObject keeps its keys sorted, so the expected list is in alphabetical order.
        EXPECT_EQ(keysOf(request), allKeys);
        EXPECT_EQ(infoValue(request, "Schedule Bundle Path"), _bundle->bundlePath());
        EXPECT_EQ(QDateTime::fromString(infoValue(request, "Schedule Date").toString(), Qt::ISODate), _date);
    }
    EXPECT_EQ(infoValue(sent[1], "Schedule Parameters").toObject(), QJsonObject::fromVariantMap(_parameters));
    // An object without parameters sends an empty dictionary.
    EXPECT_EQ(infoValue(sent[2], "Schedule Parameters").toObject(), QJsonObject());
    // None of the calls reported a failure.
    EXPECT_EQ(logged(QStringLiteral("anticipateInUserAgentNow impossible")), 0);
}

TEST_F(TLPlugInRelayTest, WithoutAnAgentOrADateTheDaemonSideAnswersNo)
{
    std::unique_ptr<TLDaemonPlugIn> daemon = TLPlugInLoader::daemonPlugIn(_bundle, true);
    ASSERT_NE(daemon, nullptr);
    serveOccurrence(*daemon);
    // No peer is running yet, so neither request can be delivered; only the anticipation failure
    // is counted below.
    EXPECT_FALSE(daemon->actInUserAgentNow());
    EXPECT_FALSE(daemon->anticipateInUserAgentNow());
    EXPECT_EQ(logged(QStringLiteral("anticipateInUserAgentNow impossible")), 1);

    ASSERT_NO_FATAL_FAILURE(
        startPeer(QStringLiteral("Tarnoly Agent"), TLCommunicationCenter::agentSocketPathOfUser(geteuid())));
    // With the agent now running, removing the date alone is enough to make both calls fail, and
    // each failed anticipation adds one more log line.
    daemon->setCalendarDate(std::nullopt);
    EXPECT_FALSE(daemon->actInUserAgentNow());
    EXPECT_FALSE(daemon->anticipateInUserAgentNow());
    EXPECT_EQ(logged(QStringLiteral("anticipateInUserAgentNow impossible")), 2);
    // No request reached the peer in either phase.
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(TLPlugInRelayTest, OnlyTheConsoleUsersAgentIsAsked)
{
    ASSERT_NO_FATAL_FAILURE(
        startPeer(QStringLiteral("Tarnoly Agent"), TLCommunicationCenter::agentSocketPathOfUser(geteuid())));
    // The newer session of another user now holds the console, so the running agent of geteuid()
    // is not the one asked.
    ASSERT_NO_FATAL_FAILURE(setConsoleUser(geteuid() + 4321)); // someone else takes the console
    std::unique_ptr<TLDaemonPlugIn> daemon = TLPlugInLoader::daemonPlugIn(_bundle, true);
    ASSERT_NE(daemon, nullptr);
    serveOccurrence(*daemon);
    EXPECT_FALSE(daemon->actInUserAgentNow());
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(TLPlugInRelayTest, TheAgentSideHandsTheOccurrenceBackToTheDaemon)
{
    ASSERT_NO_FATAL_FAILURE(startPeer(QStringLiteral("tarnolyd"), TLCommunicationCenter::daemonSocketPath()));
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(_bundle);
    ASSERT_NE(agent, nullptr);
    serveOccurrence(*agent);
    // Handed back only once the daemon has asked for the action, and once for each time it asked.
    agent->actInDaemonNow();
    agent->actRequested();
    agent->actInDaemonNow();
    agent->actInDaemonNow();
    // Sends the removal request, the second record.
    agent->cancelEvent();

    const QList<QJsonObject> sent = records();
    EXPECT_EQ(logged(QStringLiteral("actInDaemonNow impossible")), 2);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value(QStringLiteral("name")), QStringLiteral("DaemonMustActEvent"));
    EXPECT_EQ(keysOf(sent[0]),
              (QStringList{QStringLiteral("Schedule Bundle Path"), QStringLiteral("Schedule Date"),
                           QStringLiteral("Schedule Parameters")}));
    // The action request carries the occurrence's parameters, unlike the removal request.
    EXPECT_EQ(infoValue(sent[0], "Schedule Parameters").toObject(), QJsonObject::fromVariantMap(_parameters));
    // The removal request names the occurrence only.
    EXPECT_EQ(sent[1].value(QStringLiteral("name")), QStringLiteral("DaemonMustRemoveEvent"));
    EXPECT_EQ(keysOf(sent[1]),
              (QStringList{QStringLiteral("Schedule Bundle Path"), QStringLiteral("Schedule Date")}));
    for (const QJsonObject &request : sent) {
        EXPECT_EQ(request.value(QStringLiteral("object")), QStringLiteral("com.tarnoly.Daemon"));
        EXPECT_EQ(infoValue(request, "Schedule Bundle Path"), _bundle->bundlePath());
        EXPECT_EQ(QDateTime::fromString(infoValue(request, "Schedule Date").toString(), Qt::ISODate), _date);
    }
}

// An occurrence still to come is not the daemon's to act on, even once asked: root would act early.
TEST_F(TLPlugInRelayTest, TheAgentSideHandsBackNoOccurrenceThatIsNotDue)
{
    ASSERT_NO_FATAL_FAILURE(startPeer(QStringLiteral("tarnolyd"), TLCommunicationCenter::daemonSocketPath()));
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(_bundle);
    ASSERT_NE(agent, nullptr);
    serveOccurrence(*agent);
    // Ten minutes ahead of now, so the occurrence is not due even though the daemon asks for it.
    agent->setCalendarDate(QDateTime::currentDateTimeUtc().addSecs(600));
    agent->actRequested();
    agent->actInDaemonNow();
    // The one failure comes from this actInDaemonNow, even though actRequested came first.
    EXPECT_EQ(logged(QStringLiteral("actInDaemonNow impossible")), 1);
    EXPECT_TRUE(records().isEmpty());
}

TEST_F(TLPlugInRelayTest, WithoutADateTheAgentSideSendsNothingAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startPeer(QStringLiteral("tarnolyd"), TLCommunicationCenter::daemonSocketPath()));
    std::shared_ptr<TLUserAgentPlugIn> agent = TLPlugInLoader::userAgentPlugIn(_bundle);
    ASSERT_NE(agent, nullptr);
    // No serveOccurrence here, so the object has no date and both calls fail, each logging its own
    // line.
    agent->actInDaemonNow();
    agent->cancelEvent();
    EXPECT_EQ(logged(QStringLiteral("actInDaemonNow impossible")), 1);
    EXPECT_EQ(logged(QStringLiteral("cancelEvent impossible")), 1);
    EXPECT_TRUE(records().isEmpty());
}
