#include "ActionPlugInTest.h"

#include "ChildProcess.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationCenter.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <unistd.h>

namespace {

const QString login1Path = QStringLiteral("/org/freedesktop/login1");
const QString recordFile = QStringLiteral("/agent-requests.jsonl");

} // namespace

void ActionPlugInTest::SetUpTestSuite()
{
    systemBus = new PrivateDBus(PrivateDBus::Role::SystemBus);
    logindStarted = systemBus->isValid() && systemBus->startTemplate(QStringLiteral("logind"), login1) &&
                    systemBus
                            ->callMock(login1, login1Path, QStringLiteral("AddSession"),
                                       {QStringLiteral("c1"), QStringLiteral("seat0"), uint(geteuid()),
                                        QStringLiteral("tluser"), true})
                            .type() == QDBusMessage::ReplyMessage;
}

void ActionPlugInTest::TearDownTestSuite()
{
    delete systemBus;
    systemBus = nullptr;
}

void ActionPlugInTest::SetUp()
{
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
    ASSERT_TRUE(logindStarted);
}

void ActionPlugInTest::TearDown()
{
    for (QProcess *peer : std::as_const(_peers)) {
        peer->kill();
        peer->waitForFinished();
    }
    TLCommunicationCenter::sharedInstance().setObserver(nullptr);
}

QString ActionPlugInTest::stagedPlugInsFolder()
{
    return QStringLiteral(TARNOLY_STAGE_DIR) + OSKPaths::plugInsFolder;
}

TLPlugInLoader::LoadedPlugIn ActionPlugInTest::loadStaged(const QString &identifier)
{
    for (TLPlugInLoader::LoadedPlugIn &loaded :
         TLPlugInLoader::loadPlugInsInFolder(stagedPlugInsFolder(), TLPlugInSide::Daemon))
        if (loaded.identifier == identifier)
            return std::move(loaded);
    return {};
}

std::unique_ptr<TLDaemonPlugIn> ActionPlugInTest::daemonSide(const QString &bundleName)
{
    OSKBundle *bundle = OSKBundle::bundleWithPath(stagedPlugInsFolder() + QLatin1Char('/') + bundleName +
                                                  QStringLiteral(".tlplugin"));
    return bundle ? TLPlugInLoader::daemonPlugIn(bundle, false) : nullptr;
}

QString ActionPlugInTest::mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? QString::fromLatin1(maps.readAll()) : QString();
}

void ActionPlugInTest::startPeer(const QString &processName)
{
    // A root process clears the socket folder at its first use of the ports: before the peer publishes.
    OSKUnixSocketPort::initializeClass();
    // Without an observer the center reaches no peer at all, and every request would fail regardless.
    TLCommunicationCenter::sharedInstance().setObserver(&_controller);

    const QString link = _links.filePath(processName);
    ASSERT_TRUE(QFile::link(QStringLiteral(PLUGIN_PEER), link));
    auto *process = new QProcess(&_owner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), root.path());
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(link, {root.file(recordFile)});
    ASSERT_TRUE(process->waitForStarted());
    _peers << process;
}

void ActionPlugInTest::startConsoleAgent()
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the agent's stand-in runs as root so that it may clear and use the socket folder";
    startPeer(QStringLiteral("Tarnoly Agent"));
    const QDeadlineTimer deadline(15000);
    while (!TLCommunicationCenter::sharedInstance().pingAgentOfUser(geteuid())) {
        ASSERT_FALSE(deadline.hasExpired()) << "the console user's agent never answered";
        QThread::msleep(50);
    }
}

void ActionPlugInTest::startDaemonStandIn()
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "the daemon's stand-in must run as root";
    startPeer(QStringLiteral("tarnolyd"));
    const QDeadlineTimer deadline(15000);
    while (!TLCommunicationCenter::sharedInstance().pingDaemon()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the daemon's stand-in never answered";
        QThread::msleep(50);
    }
}

QList<QJsonObject> ActionPlugInTest::requestInfos() const
{
    QList<QJsonObject> infos;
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
