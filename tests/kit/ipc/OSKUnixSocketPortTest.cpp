/*
 * Tests Unix-domain socket ports inside a temporary root. It covers server ports that publish
 * socket files, client ports that only name a file, the process-wide port, clearing the shared
 * folder, and the ownership checks on the folders that servers publish in. The fixture initialises
 * the class and clears the folder before removing the log, so each test reads only its own log
 * lines. The helpers look at results from outside the class: modeOf uses lstat and
 * acceptsConnections uses a raw connect. Cases that change owners need root and are skipped
 * without it; the last test runs the peer program both as root and as another user.
 */
#include "ChildProcess.h"
#include "TemporaryRoot.h"

#include "foundation/OSKOwnedFolder.h"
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
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The all-false, zero default is what modeOf returns when the path does not exist.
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
    // lstat reports a symbolic link itself rather than its target, so a link never passes for a
    // socket.
    if (::lstat(path.toLocal8Bit().constData(), &info) != 0)
        return {};
    // The mask keeps the setuid, setgid and sticky bits along with the permissions, so 01777 stays
    // distinct from 0777.
    return {true, S_ISSOCK(info.st_mode), mode_t(info.st_mode & 07777)};
}

// Whether something accepts connections at the socket file.
bool acceptsConnections(const QString &path)
{
    // A fresh socket for each probe, closed before returning, so repeated probes keep no
    // descriptors open.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    // Only the path bytes are copied; the zero-initialised address supplies the terminating zero.
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // Connecting succeeds only while a server listens; a socket file left behind refuses the
    // connection.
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
        // The log file's folder must exist for the port's log lines to be written.
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        // A root test process clears the folder before its first server port; get that over with so
        // that each test sees only its own log lines.
        OSKUnixSocketPort::initializeClass();
        OSKUnixSocketPort::clearExistingSockets();
        // Removing the log file drops the lines the clearing just wrote.
        QFile::remove(_root.file(OSKPaths::logFile));
    }

    // The system socket folder, which lies inside the temporary root.
    static QString folder() { return OSKUnixSocketPort::systemFolder(); }
    static QString socketFile(const QString &name) { return OSKUnixSocketPort::socketPath(folder(), name); }
    QString log() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }

    TemporaryRoot _root;
};

TEST_F(OSKUnixSocketPortTest, ServerListensAtMode0666WhateverTheUmask)
{
    // A umask of 0077 would otherwise strip the group and other bits from the new socket file.
    const mode_t previous = ::umask(0077);
    std::unique_ptr<OSKUnixSocketPort> port =
        OSKUnixSocketPort::serverWithName(folder(), QStringLiteral("tarnolyd"));
    ::umask(previous);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->isValid());
    EXPECT_EQ(port->type(), OSKUnixSocketPort::Server);
    EXPECT_GE(port->descriptor(), 0);
    // A server port has no port name, so its description reads type 0, then " @ ", then "(null)".
    EXPECT_TRUE(port->portName().isEmpty());
    EXPECT_EQ(port->description(), QStringLiteral("0 @ (null)"));
    const FileMode mode = modeOf(socketFile(QStringLiteral("tarnolyd")));
    EXPECT_TRUE(mode.isSocket);
    EXPECT_EQ(mode.permissions, 0666);
    EXPECT_TRUE(acceptsConnections(socketFile(QStringLiteral("tarnolyd"))));
    // The socket path is the folder and the name, with the folder under the temporary root.
    EXPECT_EQ(socketFile(QStringLiteral("tarnolyd")),
              _root.file(OSKPaths::socketFolder) + QStringLiteral("/tarnolyd"));
}

TEST_F(OSKUnixSocketPortTest, InvalidatingLeavesTheFileAndANewServerReplacesIt)
{
    // Spaces and dots are accepted in a name.
    const QString name = QStringLiteral("Tarnoly Agent.501");
    const QString path = socketFile(name);
    std::unique_ptr<OSKUnixSocketPort> first = OSKUnixSocketPort::serverWithName(folder(), name);
    ASSERT_TRUE(first);
    // Invalidating closes the descriptor, leaving -1, but keeps the file, which now refuses
    // connections.
    first->invalidate();
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(first->descriptor(), -1);
    EXPECT_TRUE(modeOf(path).isSocket);
    EXPECT_FALSE(acceptsConnections(path));
    // Destroying the port does not remove the file either.
    first.reset();
    EXPECT_TRUE(modeOf(path).isSocket);

    // Stale sockets and plain files left at the name alike give way to the new server.
    std::unique_ptr<OSKUnixSocketPort> second = OSKUnixSocketPort::serverWithName(folder(), name);
    ASSERT_TRUE(second);
    EXPECT_TRUE(acceptsConnections(path));
    // A plain file now stands at the name instead of a socket, and the next server still replaces
    // it without logging.
    second.reset();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/Tarnoly Agent.501"), "left over"));
    EXPECT_TRUE(OSKUnixSocketPort::serverWithName(folder(), name));
    EXPECT_TRUE(modeOf(path).isSocket);
    EXPECT_TRUE(log().isEmpty()) << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, StaleFileThatCannotBeRemovedRefusesTheServer)
{
    const QString path = socketFile(QStringLiteral("tarnolyd"));
    // A file inside it turns the socket path into a folder that is not empty, which cannot be
    // removed as a file.
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/tarnolyd/inside"), "x"));
    EXPECT_FALSE(OSKUnixSocketPort::serverWithName(folder(), QStringLiteral("tarnolyd")));
    EXPECT_TRUE(log().endsWith(QStringLiteral("Could not remove previous socket file: %1\n").arg(path)))
        << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, RefusesNamesThatAreNotOneFileOfTheFolder)
{
    // 108 bytes is the whole address field; the path needs its terminating zero too.
    const qsizetype room =
        qsizetype(sizeof(sockaddr_un::sun_path)) - 1 - socketFile(QString()).toUtf8().size();
    ASSERT_GT(room, 0);
    // A name of exactly that length fills the field to the last byte and is accepted.
    EXPECT_TRUE(OSKUnixSocketPort::serverWithName(folder(), QString(room, u'n')));
    // Refused: an empty name, a name one byte too long, and names that leave the folder.
    const QStringList refused{QString(), QString(room + 1, u'l'), QStringLiteral("../escaped"),
                              QStringLiteral("..")};
    for (const QString &name : refused) {
        EXPECT_FALSE(OSKUnixSocketPort::serverWithName(folder(), name)) << qPrintable(name);
        EXPECT_FALSE(OSKUnixSocketPort::clientWithName(folder(), name)) << qPrintable(name);
    }
    // Nothing is made for a refused name, not even a shortened file.
    EXPECT_FALSE(QFileInfo::exists(socketFile(QString(room + 1, u'l'))));
    EXPECT_FALSE(QFileInfo::exists(socketFile(QString(room + 1, u'l').left(room))));
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("/../escaped")));
    // These refusals write nothing to the log.
    EXPECT_TRUE(log().isEmpty()) << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, ClientPortOnlyForAnExistingSocketFile)
{
    // With no socket file at the name, no client port is made, and no log file appears.
    EXPECT_FALSE(OSKUnixSocketPort::clientWithName(folder(), QStringLiteral("tarnolyd")));
    EXPECT_FALSE(QFileInfo::exists(_root.file(OSKPaths::logFile)));

    std::unique_ptr<OSKUnixSocketPort> server =
        OSKUnixSocketPort::serverWithName(folder(), QStringLiteral("tarnolyd"));
    ASSERT_TRUE(server);
    std::unique_ptr<OSKUnixSocketPort> client =
        OSKUnixSocketPort::clientWithName(folder(), QStringLiteral("tarnolyd"));
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->isValid());
    EXPECT_EQ(client->type(), OSKUnixSocketPort::Client);
    EXPECT_EQ(client->portName(), socketFile(QStringLiteral("tarnolyd")));
    // A client's description shows type 1 followed by the full socket path.
    EXPECT_EQ(client->description(), QStringLiteral("1 @ ") + socketFile(QStringLiteral("tarnolyd")));
    // A client port only names the file; it holds no descriptor of its own.
    EXPECT_EQ(client->descriptor(), -1);
}

TEST_F(OSKUnixSocketPortTest, ProcessWidePortIsMadeOnceUnderTheProcessName)
{
    // The process-wide port publishes in the effective user's folder, which needs that user's
    // runtime folder.
    ASSERT_TRUE(_root.makeRuntimeFolder(::geteuid()));
    OSKUnixSocketPort *port = OSKUnixSocketPort::port();
    ASSERT_TRUE(port);
    // A second call returns the same port rather than making another.
    EXPECT_EQ(OSKUnixSocketPort::port(), port);
    // QDir counts sockets as system entries, so the System filter is needed to see the file.
    const QStringList files = QDir(OSKUnixSocketPort::ownFolder()).entryList(QDir::System | QDir::Files);
    ASSERT_EQ(files.size(), 1);
    // The name is the process name, a dot, the effective user id, a dot, and three letters from a
    // to y.
    const QRegularExpression name(QStringLiteral("^%1\\.%2\\.[a-y]{3}$")
                                      .arg(QRegularExpression::escape(OSKProcessInfo::processName()))
                                      .arg(::geteuid()));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << qPrintable(files.first());
    EXPECT_TRUE(
        modeOf(OSKUnixSocketPort::socketPath(OSKUnixSocketPort::ownFolder(), files.first())).isSocket);
}

TEST_F(OSKUnixSocketPortTest, ClearingEmptiesTheFolderAndMakesItReadableByAllWritableByItsOwner)
{
    // A live server's socket and a stray nested folder must both go.
    ASSERT_TRUE(OSKUnixSocketPort::serverWithName(folder(), QStringLiteral("Tarnoly.501")));
    ASSERT_TRUE(_root.write(OSKPaths::socketFolder + QStringLiteral("/stray/file"), "x"));
    OSKUnixSocketPort::clearExistingSockets();
    // The filters include hidden and system entries, so sockets and dot files count as leftovers
    // too.
    EXPECT_TRUE(
        QDir(folder()).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(log().endsWith(QStringLiteral("Cleared sockets folder\n"))) << qPrintable(log());

    // Made anew when missing, as in a staged root, whatever the umask.
    ASSERT_TRUE(QDir(folder()).removeRecursively());
    // Under a 0077 umask the new folder would otherwise be 0700; the clearing sets 0755 itself.
    const mode_t previous = ::umask(0077);
    OSKUnixSocketPort::clearExistingSockets();
    ::umask(previous);
    const FileMode made = modeOf(folder());
    EXPECT_TRUE(made.exists);
    EXPECT_EQ(made.permissions, 0755);
    // Each clearing logs one line, so two clearings give two lines.
    EXPECT_EQ(log().count(QStringLiteral("Cleared sockets folder")), 2) << qPrintable(log());
}

TEST_F(OSKUnixSocketPortTest, AUsersFolderIsMadeForThemAloneInTheirRuntimeFolder)
{
    const uid_t user = ::geteuid();
    ASSERT_TRUE(_root.makeRuntimeFolder(user));
    // A user's folder sits below that user's runtime folder, named by user id.
    const QString own = OSKUnixSocketPort::userFolder(user);
    EXPECT_EQ(own, _root.file(OSKPaths::userRuntimeFolders) + QStringLiteral("/%1/tarnoly").arg(user));
    // A umask of 0 would make the new folder 0777; it must still come out as 0700.
    const mode_t previous = ::umask(0);
    std::unique_ptr<OSKUnixSocketPort> port =
        OSKUnixSocketPort::serverWithName(own, QStringLiteral("Tarnoly.1"));
    ::umask(previous);
    ASSERT_TRUE(port);
    EXPECT_EQ(modeOf(own).permissions, 0700);
    EXPECT_TRUE(acceptsConnections(OSKUnixSocketPort::socketPath(own, QStringLiteral("Tarnoly.1"))));
    EXPECT_TRUE(log().isEmpty()) << qPrintable(log());
}

// Whoever may write a folder may take a name in it before its owner: such a folder is not published in,
// is left as it is, and says why once however often the server retries.
TEST_F(OSKUnixSocketPortTest, AFolderThatIsNotTheUsersAloneIsRefusedAndLeftAsItIs)
{
    // Whether the test runs as root decides which cases below can be arranged.
    const bool root = ChildProcess::isRoot();
    const uid_t user = ::geteuid();
    const QString runtime = _root.file(OSKPaths::userRuntimeFolders) + u'/' + QString::number(user);
    const QString own = OSKUnixSocketPort::userFolder(user);
    // The target of the link case; it must stay empty, showing that the link is not followed.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    struct Case
    {
        const char *what;
        QString folder;  // where the server publishes
        QString refused; // the folder that the log names
        // The reason the refusal message must name.
        OSKOwnedFolder::Problem problem;
        // Giving a path to another user needs root.
        bool needsRoot;
        // Breaks the folders in one way and reports whether that worked.
        std::function<bool()> arrange;
    };
    auto setMode = [](const QString &path, mode_t mode) {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    };
    auto giveToNobody = [](const QString &path) {
        // Hands the path to the unprivileged user that ChildProcess names.
        return ::chown(QFile::encodeName(path).constData(), ChildProcess::nobody, ChildProcess::nobody) == 0;
    };
    const Case cases[] = {
        {"no runtime folder", own, runtime, OSKOwnedFolder::Problem::Missing, false,
         [&] {
             return QDir(runtime).removeRecursively();
         }},
        {"a runtime folder its group may write", own, runtime, OSKOwnedFolder::Problem::WritableByOthers,
         false,
         [&] {
             // 0770 lets the group write.
             return setMode(runtime, 0770);
         }},
        {"a runtime folder of another user", own, runtime, OSKOwnedFolder::Problem::WrongOwner, true,
         [&] {
             return giveToNobody(runtime);
         }},
        {"an own folder others may write", own, own, OSKOwnedFolder::Problem::WritableByOthers, false,
         [&] {
             // 0703 lets others write and enter but not list.
             return QDir().mkpath(own) && setMode(own, 0703);
         }},
        {"an own folder of another user", own, own, OSKOwnedFolder::Problem::WrongOwner, true,
         [&] {
             return QDir().mkpath(own) && giveToNobody(own);
         }},
        {"a link in place of the own folder", own, own, OSKOwnedFolder::Problem::NotAFolder, false,
         [&] {
             return QFile::link(elsewhere.path(), own);
         }},
        {"the system folder sticky for all", folder(), folder(), OSKOwnedFolder::Problem::WritableByOthers,
         false,
         [&] {
             // A sticky folder that everyone may write still counts as writable by others.
             return setMode(folder(), 01777);
         }},
        {"the system folder of another user", folder(), folder(), OSKOwnedFolder::Problem::WrongOwner, true,
         [&] {
             return giveToNobody(folder());
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // Root-only cases are skipped without root, since their arrangement cannot succeed.
        if (test.needsRoot && !root)
            continue;
        // Every case starts from good folders, because the previous case's arrangement left them
        // broken.
        QDir(runtime).removeRecursively();
        QDir(folder()).removeRecursively();
        ASSERT_TRUE(_root.makeRuntimeFolder(user));
        ASSERT_TRUE(QDir().mkpath(folder()) && setMode(folder(), 0755));
        ASSERT_TRUE(test.arrange());
        // The log is cleared after arranging, so only the refusals are counted.
        QFile::remove(_root.file(OSKPaths::logFile));
        // Taken before the attempts, to show afterwards that the port does not repair the folder.
        const FileMode before = modeOf(test.refused);

        // Two attempts in a row, so the single log line below shows that the refusal is reported
        // only once.
        EXPECT_FALSE(OSKUnixSocketPort::serverWithName(test.folder, QStringLiteral("Tarnoly.1")));
        EXPECT_FALSE(OSKUnixSocketPort::serverWithName(test.folder, QStringLiteral("Tarnoly.1")));
        EXPECT_FALSE(
            QFileInfo::exists(OSKUnixSocketPort::socketPath(test.folder, QStringLiteral("Tarnoly.1"))));
        // The server neither publishes through the link into the other folder nor in the refused
        // folder.
        EXPECT_FALSE(QFileInfo::exists(elsewhere.filePath(QStringLiteral("Tarnoly.1"))));
        EXPECT_EQ(modeOf(test.refused).permissions, before.permissions);
        // One line, however often the server tried.
        EXPECT_TRUE(log().endsWith(OSKOwnedFolder::refusalMessage(test.refused, test.problem, user) + u'\n'))
            << qPrintable(log());
        EXPECT_EQ(log().count(u'\n'), 1) << qPrintable(log());
    }
    // Once the folder is set right, the name is published.
    QDir(runtime).removeRecursively();
    // A fresh runtime folder with the right owner and mode makes the own folder acceptable again.
    ASSERT_TRUE(_root.makeRuntimeFolder(user));
    EXPECT_TRUE(OSKUnixSocketPort::serverWithName(own, QStringLiteral("Tarnoly.1")));
}

// The clearing before the first server port depends on who the process is, so it takes a fresh process.
TEST_F(OSKUnixSocketPortTest, OnlyARootProcessClearsTheFolderBeforeItsFirstServer)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root to run a process as root and as another user";
    // The other user must reach the root and the program.
    ::chmod(_root.path().toLocal8Bit().constData(), 0755);
    // Macro given by the build.
    const QString program = QStringLiteral(TARNOLY_CONNECTION_PEER);
    if (!ChildProcess::reachableByOthers(program))
        GTEST_SKIP() << "the peer program is out of reach of other users";
    // The unprivileged user needs its own runtime folder to publish in.
    ASSERT_TRUE(_root.makeRuntimeFolder(ChildProcess::nobody));
    // A stray file in the system folder that a clearing would remove.
    const QString stray = OSKPaths::socketFolder + QStringLiteral("/tarnoly-admin.0.abc");
    ASSERT_TRUE(_root.write(stray, "x"));

    // Run as the unprivileged user, the program leaves the stray file alone and logs no clearing,
    // yet still publishes its socket in that user's folder.
    const ChildResult asNobody =
        ChildProcess::runAs(ChildProcess::nobody, program, {QStringLiteral("touch"), QStringLiteral("x")});
    ASSERT_EQ(asNobody.exitCode, 0) << asNobody.standardError.constData();
    EXPECT_TRUE(QFileInfo::exists(_root.file(stray)));
    EXPECT_FALSE(log().contains(QStringLiteral("Cleared sockets folder")));
    EXPECT_TRUE(QFileInfo::exists(OSKUnixSocketPort::socketPath(
        OSKUnixSocketPort::userFolder(ChildProcess::nobody), QStringLiteral("x"))));

    // Run as root, it clears the folder before publishing, removing the stray file, setting 0755
    // and logging one line.
    const ChildResult asRoot = ChildProcess::run(program, {QStringLiteral("touch"), QStringLiteral("x")});
    ASSERT_EQ(asRoot.exitCode, 0) << asRoot.standardError.constData();
    EXPECT_FALSE(QFileInfo::exists(_root.file(stray)));
    EXPECT_EQ(modeOf(folder()).permissions, 0755);
    EXPECT_EQ(log().count(QStringLiteral("Cleared sockets folder")), 1) << qPrintable(log());
}

} // namespace
