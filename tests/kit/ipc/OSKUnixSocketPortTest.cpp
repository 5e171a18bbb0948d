#include "ChildProcess.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "ipc/OSKUnixSocketPort.h"
#include "system/OSKProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

struct FileMode
{
    bool exists = false;
    bool isSocket = false;
    mode_t permissions = 0;
};

FileMode modeOf(const QString &path)
{
    struct stat info
    {};
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return {};
    return {true, S_ISSOCK(info.st_mode), mode_t(info.st_mode & 07777)};
}

// Whether something accepts connections at the socket file.
bool acceptsConnections(const QString &path)
{
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    const bool connected =
        ::connect(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(descriptor);
    return connected;
}

class OSKUnixSocketPortTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        // A root test process clears the folder before its first server port; get that over with so
        // that each test sees only its own log lines.
        OSKUnixSocketPort::initializeClass();
        OSKUnixSocketPort::clearExistingSockets();
        QFile::remove(_root.file(OSKPaths::logFile));
    }

    QString socketFile(const QString &name) const { return _root.file(OSKPaths::socketFolder) + u'/' + name; }
    QString log() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }

    TemporaryRoot _root;
};

TEST_F(OSKUnixSocketPortTest, ServerListensAtMode0666WhateverTheUmask)
{
    const mode_t previous = ::umask(0077);
    std::unique_ptr<OSKUnixSocketPort> port = OSKUnixSocketPort::serverWithName(QStringLiteral("tarnolyd"));
    ::umask(previous);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->isValid());
    EXPECT_EQ(port->type(), OSKUnixSocketPort::Server);
    EXPECT_GE(port->descriptor(), 0);
    EXPECT_TRUE(port->portName().isEmpty());
    EXPECT_EQ(port->description(), QStringLiteral("0 @ (null)"));
    const FileMode mode = modeOf(socketFile(QStringLiteral("tarnolyd")));
    EXPECT_TRUE(mode.isSocket);
    EXPECT_EQ(mode.permissions, 0666);
    EXPECT_TRUE(acceptsConnections(socketFile(QStringLiteral("tarnolyd"))));
    EXPECT_EQ(OSKUnixSocketPort::socketPathForName(QStringLiteral("tarnolyd")),
              socketFile(QStringLiteral("tarnolyd")));
}

TEST_F(OSKUnixSocketPortTest, InvalidatingLeavesTheFileAndANewServerReplacesIt)
{
    const QString path = socketFile(QStringLiteral("Tarnoly Agent.501"));
    std::unique_ptr<OSKUnixSocketPort> first =
        OSKUnixSocketPort::serverWithName(QStringLiteral("Tarnoly Agent.501"));
    ASSERT_TRUE(first);
    first->invalidate();
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(first->descriptor(), -1);
    EXPECT_TRUE(modeOf(path).isSocket);
    EXPECT_FALSE(acceptsConnections(path));
    first.reset();
    EXPECT_TRUE(modeOf(path).isSocket);

    // Stale sockets and plain files left at the name alike give way to the new server.
    std::unique_ptr<OSKUnixSocketPort> second =
        OSKUnixSocketPort::serverWithName(QStringLiteral("Tarnoly Agent.501"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(acceptsConnections(path));
    second.reset();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/Tarnoly Agent.501"), "left over"));
    EXPECT_TRUE(OSKUnixSocketPort::serverWithName(QStringLiteral("Tarnoly Agent.501")));
    EXPECT_TRUE(modeOf(path).isSocket);
    EXPECT_TRUE(log().isEmpty()) << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, StaleFileThatCannotBeRemovedRefusesTheServer)
{
    const QString path = socketFile(QStringLiteral("tarnolyd"));
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/tarnolyd/inside"), "x"));
    EXPECT_FALSE(OSKUnixSocketPort::serverWithName(QStringLiteral("tarnolyd")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("Could not remove previous socket file: %1\n").arg(path)))
        << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, RefusesNamesThatAreNotOneFileOfTheFolder)
{
    // 108 bytes is the whole address field; the path needs its terminating zero too.
    const qsizetype room =
        qsizetype(sizeof(sockaddr_un::sun_path)) - 1 - socketFile(QString()).toUtf8().size();
    ASSERT_GT(room, 0);
    EXPECT_TRUE(OSKUnixSocketPort::serverWithName(QString(room, u'n')));
    const QStringList refused{QString(), QString(room + 1, u'l'), QStringLiteral("../escaped"),
                              QStringLiteral("..")};
    for (const QString &name : refused) {
        EXPECT_FALSE(OSKUnixSocketPort::serverWithName(name)) << qPrintable(name);
        EXPECT_FALSE(OSKUnixSocketPort::clientWithName(name)) << qPrintable(name);
    }
    EXPECT_FALSE(QFileInfo::exists(socketFile(QString(room + 1, u'l'))));
    EXPECT_FALSE(QFileInfo::exists(socketFile(QString(room + 1, u'l').left(room))));
    EXPECT_FALSE(QFileInfo::exists(_root.file(OSKPaths::socketFolder) + QStringLiteral("/../escaped")));
    EXPECT_TRUE(log().isEmpty()) << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, ClientPortOnlyForAnExistingSocketFile)
{
    EXPECT_FALSE(OSKUnixSocketPort::clientWithName(QStringLiteral("tarnolyd")));
    EXPECT_FALSE(QFileInfo::exists(_root.file(OSKPaths::logFile)));

    std::unique_ptr<OSKUnixSocketPort> server = OSKUnixSocketPort::serverWithName(QStringLiteral("tarnolyd"));
    ASSERT_TRUE(server);
    std::unique_ptr<OSKUnixSocketPort> client = OSKUnixSocketPort::clientWithName(QStringLiteral("tarnolyd"));
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->isValid());
    EXPECT_EQ(client->type(), OSKUnixSocketPort::Client);
    EXPECT_EQ(client->portName(), socketFile(QStringLiteral("tarnolyd")));
    EXPECT_EQ(client->description(), QStringLiteral("1 @ ") + socketFile(QStringLiteral("tarnolyd")));
    EXPECT_EQ(client->descriptor(), -1);
}

TEST_F(OSKUnixSocketPortTest, ProcessWidePortIsMadeOnceUnderTheProcessName)
{
    OSKUnixSocketPort *port = OSKUnixSocketPort::port();
    ASSERT_TRUE(port);
    EXPECT_EQ(OSKUnixSocketPort::port(), port);
    const QStringList files = QDir(_root.file(OSKPaths::socketFolder)).entryList(QDir::System | QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QRegularExpression name(QStringLiteral("^%1\\.%2\\.[a-y]{3}$")
                                      .arg(QRegularExpression::escape(OSKProcessInfo::processName()))
                                      .arg(::geteuid()));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << qPrintable(files.first());
    EXPECT_TRUE(modeOf(socketFile(files.first())).isSocket);
}

TEST_F(OSKUnixSocketPortTest, ClearingEmptiesTheFolderAndMakesItStickyForAll)
{
    ASSERT_TRUE(OSKUnixSocketPort::serverWithName(QStringLiteral("Tarnoly.501")));
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/stray/file"), "x"));
    const mode_t previous = ::umask(0077);
    OSKUnixSocketPort::clearExistingSockets();
    ::umask(previous);
    EXPECT_TRUE(QDir(_root.file(OSKPaths::socketFolder))
                    .isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    const FileMode folder = modeOf(_root.file(OSKPaths::socketFolder));
    EXPECT_TRUE(folder.exists);
    EXPECT_EQ(folder.permissions, 01777);
    EXPECT_TRUE(log().endsWith(QStringLiteral("Cleared sockets folder\n"))) << qPrintable(log());
}

// Any user may put links in the folder, or in its place; root clears it, so a followed link would have
// root delete or open up whatever it points at.
TEST_F(OSKUnixSocketPortTest, ClearingRemovesLinksAndNeverWhatTheyPointAt)
{
    const QString folder = _root.file(OSKPaths::socketFolder);
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    QFile kept(target + QStringLiteral("/kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    const mode_t targetMode = modeOf(target).permissions;

    for (const bool folderIsLink : {false, true}) {
        SCOPED_TRACE(folderIsLink ? "the folder is a link" : "links inside the folder");
        if (folderIsLink) {
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QFile::link(target, folder));
        } else {
            ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/link")));
            ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/sub/file"), "x"));
            ASSERT_TRUE(QFile::link(target, folder + QStringLiteral("/sub/link")));
        }
        OSKUnixSocketPort::clearExistingSockets();
        EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/kept")));
        EXPECT_EQ(modeOf(target).permissions, targetMode);
        EXPECT_FALSE(QFileInfo(folder).isSymLink());
        EXPECT_EQ(modeOf(folder).permissions, 01777);
        EXPECT_TRUE(
            QDir(folder).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// The clearing before the first server port depends on who the process is, so it takes a fresh process.
TEST_F(OSKUnixSocketPortTest, OnlyARootProcessClearsTheFolderBeforeItsFirstServer)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root to run a process as root and as another user";
    // The other user must reach the root and the program.
    ::chmod(_root.path().toLocal8Bit().constData(), 0755);
    const QString program = QStringLiteral(TARNOLY_CONNECTION_PEER);
    if (!ChildProcess::reachableByOthers(program))
        GTEST_SKIP() << "the peer program is out of reach of other users";
    const QString stray = OSKPaths::socketFolder + QStringLiteral("/Tarnoly Agent.65534");
    ASSERT_TRUE(_root.write(stray, "x"));

    const ChildResult asNobody =
        ChildProcess::runAs(ChildProcess::nobody, program, {QStringLiteral("touch"), QStringLiteral("x")});
    ASSERT_EQ(asNobody.exitCode, 0) << asNobody.standardError.constData();
    EXPECT_TRUE(QFileInfo::exists(_root.file(stray)));
    EXPECT_FALSE(log().contains(QStringLiteral("Cleared sockets folder")));

    const ChildResult asRoot = ChildProcess::run(program, {QStringLiteral("touch"), QStringLiteral("x")});
    ASSERT_EQ(asRoot.exitCode, 0) << asRoot.standardError.constData();
    EXPECT_FALSE(QFileInfo::exists(_root.file(stray)));
    EXPECT_EQ(modeOf(_root.file(OSKPaths::socketFolder)).permissions, 01777);
    EXPECT_EQ(log().count(QStringLiteral("Cleared sockets folder")), 1) << qPrintable(log());
}

} // namespace
