#include "ActionPlugInTest.h"

#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

namespace {

// A path relative to the root: root.file and root.read place it under each test's own root.
const QString recordFile = QStringLiteral("/agent-requests.jsonl");

} // namespace

void ActionPlugInTest::SetUpTestSuite()
{
    systemBus = new PrivateDBus(PrivateDBus::Role::SystemBus);
    // Left false when the bus or logind fails, so SetUp fails every test of the suite instead of
    // the suite set-up aborting.
    logindStarted = systemBus->isValid() &&
                    LogindStandIn::startWithConsoleUser(*systemBus, geteuid(), QStringLiteral("tluser"));
}

void ActionPlugInTest::TearDownTestSuite()
{
    // Deleted once, after the suite's last test.
    delete systemBus;
    systemBus = nullptr;
}

void ActionPlugInTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    // The log file's folder must exist before anything writes the log.
    ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
    ASSERT_TRUE(logindStarted);
}

void ActionPlugInTest::TearDown()
{
    // Each peer is killed and waited for, so it has ended before the next test's root is made.
    for (QProcess *peer : std::as_const(_peers)) {
        peer->kill();
        peer->waitForFinished();
    }
    // The observer is this fixture's _controller, which is destroyed with the fixture.
    TLCommunicationCenter::sharedInstance().setObserver(nullptr);
}

QString ActionPlugInTest::stagedPlugInsFolder()
{
    // The compile-time stage directory with the plug-ins folder appended, as it sits under an
    // installed root.
    return QStringLiteral(TARNOLY_STAGE_DIR) + OSKPaths::plugInsFolder;
}

TLPlugInLoader::LoadedPlugIn ActionPlugInTest::loadStaged(const QString &identifier)
{
    // Every plug-in of the folder is loaded and the first with a matching identifier is moved out;
    // the others go away with the list.
    for (TLPlugInLoader::LoadedPlugIn &loaded :
         TLPlugInLoader::loadPlugInsInFolder(stagedPlugInsFolder(), TLPlugInSide::Daemon))
        if (loaded.identifier == identifier)
            return std::move(loaded);
    // An unknown identifier gives a default-constructed entry.
    return {};
}

std::unique_ptr<TLDaemonPlugIn> ActionPlugInTest::daemonSide(const QString &bundleName)
{
    OSKBundle *bundle = OSKBundle::bundleWithPath(stagedPlugInsFolder() + QLatin1Char('/') + bundleName +
                                                  QStringLiteral(".tlplugin"));
    // A missing bundle gives nullptr instead of a plug-in object.
    return bundle ? TLPlugInLoader::daemonPlugIn(bundle, false) : nullptr;
}

QString ActionPlugInTest::mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // An unreadable maps file gives an empty string, which contains no mapped path.
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

void ActionPlugInTest::startPeer(const QString &processName)
{
    // A root process clears the socket folder at its first use of the ports: before the peer publishes.
    OSKUnixSocketPort::initializeClass();
    // Without an observer the center reaches no peer at all, and every request would fail regardless.
    TLCommunicationCenter::sharedInstance().setObserver(&_controller);

    const QString link = _links.filePath(processName);
    // The peer runs through a link of that name, so its process carries processName.
    ASSERT_TRUE(QFile::link(QStringLiteral(PLUGIN_PEER), link));
    // Parented to _owner, so the QProcess objects are deleted with the fixture after TearDown has
    // killed them.
    auto *process = new QProcess(&_owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), root.path());
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The record file's full path is the peer's only argument.
    process->start(link, {root.file(recordFile)});
    ASSERT_TRUE(process->waitForStarted());
    _peers << process;
}

void ActionPlugInTest::startConsoleAgent()
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the agent's stand-in runs as root so that it may clear and use the socket folder";
    ASSERT_TRUE(root.makeRuntimeFolder(geteuid()));
    startPeer(QStringLiteral("Tarnoly Agent"));
    // Polled every 50 ms for up to 15 s until the center reaches this user's agent.
    ASSERT_TRUE(waitUntil([] { return TLCommunicationCenter::sharedInstance().pingAgentOfUser(geteuid()); },
                          15000, 50))
        << "the console user's agent never answered";
}

void ActionPlugInTest::startDaemonStandIn()
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon's stand-in must run as root";
    startPeer(QStringLiteral("tarnolyd"));
    ASSERT_TRUE(waitUntil([] { return TLCommunicationCenter::sharedInstance().pingDaemon(); }, 15000, 50))
        << "the daemon's stand-in never answered";
}

QList<QJsonObject> ActionPlugInTest::requestInfos() const
{
    QList<QJsonObject> infos;
    // Blank lines, such as the one after the final newline, are skipped; a line that is not a JSON
    // object gives an empty object.
    for (const QByteArray &line : root.read(recordFile).split('\n'))
        if (!line.isEmpty())
            infos << QJsonDocument::fromJson(line).object().value(QStringLiteral("userInfo")).toObject();
    return infos;
}

QStringList ActionPlugInTest::agentRequests() const
{
    QStringList names;
    for (const QByteArray &line : root.read(recordFile).split('\n'))
        if (!line.isEmpty())
            names << QJsonDocument::fromJson(line).object().value(QStringLiteral("name")).toString();
    return names;
}

QByteArray ActionPlugInTest::log() const
{
    return root.read(OSKPaths::logFile);
}
