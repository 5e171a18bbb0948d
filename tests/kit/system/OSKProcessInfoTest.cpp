/*
 * Checks the scans that find processes by their short command name: the test's own process,
 * children started under chosen names, and names that must never match. Children run `sleep`
 * through a symlink in a temporary directory, so `/proc/<pid>/comm` shows the link's name.
 * `startChild` waits until the kernel shows that name before a scan runs. The fixture keeps every
 * `QProcess` it starts, so each child lives until the fixture is destroyed.
 */
#include "system/OSKProcessInfo.h"

#include "ChildProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

QString sleepProgram()
{
    // When `sleep` is not on the path, `/bin/sleep` is assumed. A found path is resolved to its
    // canonical file before being used as a link target.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    return found.isEmpty() ? QStringLiteral("/bin/sleep") : QFileInfo(found).canonicalFilePath();
}

QByteArray commOf(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    // An unreadable `comm` file, such as one whose process has ended, gives an empty array. That
    // never equals a wanted name, so the waiting loops keep polling until their deadline.
    // `trimmed` drops the kernel's trailing newline.
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}

// Children that sleep under a name of the test's choosing: a symlink to sleep, whose file name the
// kernel takes as the short command name.
class OSKProcessInfoChildren : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // Reachable by the unprivileged user that some children run as.
        QFile::setPermissions(_dir.path(), QFile::permissions(_dir.path()) | QFileDevice::ExeOther);
    }

    QString linkNamed(const QString &name)
    {
        const QString link = _dir.filePath(name);
        // An existing link is reused, so two children of one name share one link.
        if (!QFileInfo::exists(link)) {
            EXPECT_TRUE(QFile::link(sleepProgram(), link));
        }
        return link;
    }

    // Starts one child under `name`, optionally as another user, and waits until the kernel shows it
    // under its final name (setpriv execs it only after switching ids).
    qint64 startChild(const QString &name, std::optional<uid_t> asUser = std::nullopt)
    {
        auto process = std::make_unique<QProcess>();
        const QString link = linkNamed(name);
        if (asUser) {
            const QString id = QString::number(*asUser);
            process->start(QStringLiteral("/usr/bin/setpriv"),
                           {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), link,
                            QStringLiteral("60")});
        } else {
            process->start(link, {QStringLiteral("60")});
        }
        // A pid of 0 tells every caller that the child did not start or never showed its name.
        if (!process->waitForStarted(5000))
            return 0;
        const qint64 pid = process->processId();
        // The kernel keeps at most 15 bytes of the name, so the expected name is cut the same way:
        // "tlprobe-with-a-long-name" is awaited as "tlprobe-with-a-".
        const QByteArray shortName = name.toUtf8().left(15);
        const QDeadlineTimer deadline(5000);
        while (commOf(pid) != shortName && !deadline.hasExpired())
            QThread::msleep(10);
        // Kept even when the name check below fails, so the child is still owned and ends with the
        // fixture.
        _children.push_back(std::move(process));
        return commOf(pid) == shortName ? pid : 0;
    }

    QTemporaryDir _dir;
    // Owns the started children for the length of one test.
    std::vector<std::unique_ptr<QProcess>> _children;
};

} // namespace

TEST(OSKProcessInfo, FindsItselfUnderTheKernelsShortName)
{
    const QString name = OSKProcessInfo::processName();
    // The kernel's name is the executable's file name cut to 15 characters.
    EXPECT_EQ(name, QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15));

    // Other tests of this executable, which bear the same name, start and end beside this one under
    // ctest -j: each scan is checked on its own, never against the other.
    EXPECT_TRUE(OSKProcessInfo::pidsOfProcessesWithName(name).contains(QCoreApplication::applicationPid()));
    EXPECT_TRUE(OSKProcessInfo::uidsOfProcessesWithName(name).contains(qint64(getuid())));
}

TEST(OSKProcessInfo, NamesMatchOnlyExactly)
{
    const QString name = OSKProcessInfo::processName();
    for (const QString &variant :
         {name.toUpper(), name.toLower(), name.chopped(1), name + u'x', QLatin1Char(' ') + name, QString()}) {
        SCOPED_TRACE(variant.toStdString());
        EXPECT_TRUE(OSKProcessInfo::pidsOfProcessesWithName(variant).isEmpty());
        EXPECT_TRUE(OSKProcessInfo::uidsOfProcessesWithName(variant).isEmpty());
    }
}

TEST_F(OSKProcessInfoChildren, NamesLongerThanTheKernelKeepsNeverMatch)
{
    for (const QString &name :
         {QStringLiteral("tlprobe-16-chars"), QStringLiteral("tlprobe-with-a-long-name")}) {
        SCOPED_TRACE(name.toStdString());
        const qint64 child = startChild(name);
        ASSERT_NE(child, 0);
        EXPECT_TRUE(OSKProcessInfo::pidsOfProcessesWithName(name).isEmpty());
        // "tlprobe-16-chars" is kept by the kernel as "tlprobe-16-char". Only that cut name finds
        // the child; the full name finds nothing.
        EXPECT_EQ(OSKProcessInfo::pidsOfProcessesWithName(name.left(15)), QList<qint64>{child});
    }
}

TEST_F(OSKProcessInfoChildren, TwoProcessesOfOneNameGiveBothIdsInOneOrder)
{
    const qint64 first = startChild(QStringLiteral("tlprobe-twin"));
    const qint64 second = startChild(QStringLiteral("tlprobe-twin"));
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);

    const QList<qint64> pids = OSKProcessInfo::pidsOfProcessesWithName(QStringLiteral("tlprobe-twin"));
    EXPECT_EQ(pids.size(), 2);
    EXPECT_TRUE(pids.contains(first) && pids.contains(second));
    // Both children run as the test's user, so the uid list holds that uid twice, one entry for
    // each pid.
    EXPECT_EQ(OSKProcessInfo::uidsOfProcessesWithName(QStringLiteral("tlprobe-twin")),
              QList<qint64>(2, qint64(getuid())));
}

TEST_F(OSKProcessInfoChildren, UidsFollowThePidsAcrossUsers)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "starting a process under a second user needs root";
    const qint64 rootChild = startChild(QStringLiteral("tlprobe-users"));
    const qint64 nobodyChild = startChild(QStringLiteral("tlprobe-users"), ChildProcess::nobody);
    ASSERT_NE(rootChild, 0);
    ASSERT_NE(nobodyChild, 0);

    const QList<qint64> pids = OSKProcessInfo::pidsOfProcessesWithName(QStringLiteral("tlprobe-users"));
    const QList<qint64> uids = OSKProcessInfo::uidsOfProcessesWithName(QStringLiteral("tlprobe-users"));
    ASSERT_EQ(pids.size(), 2);
    ASSERT_EQ(uids.size(), 2);
    // The two lists run in parallel: the uid at each index belongs to the pid at the same index,
    // whatever order the scan returns them in.
    for (qsizetype i = 0; i < pids.size(); ++i)
        EXPECT_EQ(uids.at(i), pids.at(i) == rootChild ? 0 : qint64(ChildProcess::nobody)) << "at " << i;
    EXPECT_TRUE(pids.contains(rootChild) && pids.contains(nobodyChild));
}

// Decoding the kernel's bytes leniently would turn them into replacement characters, which a caller's
// name made the same way would then match.
TEST_F(OSKProcessInfoChildren, NamesThatAreNotUtf8NeverMatch)
{
    // These bytes are not valid UTF-8, so `QString` cannot carry the name unchanged and `QProcess`
    // cannot start it. The link and spawn use the raw bytes instead.
    const QByteArray rawName = QByteArrayLiteral("tl\xff\xfeprobe");
    const QByteArray link = _dir.path().toUtf8() + '/' + rawName;
    ASSERT_EQ(::symlink(sleepProgram().toUtf8().constData(), link.constData()), 0);

    char argument[] = "60";
    char *argv[] = {const_cast<char *>(link.constData()), argument, nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, link.constData(), nullptr, nullptr, argv, environ), 0);
    const QDeadlineTimer deadline(5000);
    while (commOf(child) != rawName && !deadline.hasExpired())
        QThread::msleep(10);
    const bool named = commOf(child) == rawName;

    // The scan runs before the child is killed. The kill comes before the assertions, because a
    // failed `ASSERT` returns from the test and would otherwise leave the child running.
    const QList<qint64> pids = OSKProcessInfo::pidsOfProcessesWithName(QString::fromUtf8(rawName));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(named);
    EXPECT_TRUE(pids.isEmpty());
}
