/*
 * Runs OSKPolkitAuthority against a mock polkitd started from a template on a private bus.
 * callMock steers the mock through its SetAllowed, AllowUnknown and SimulateHang methods, and
 * mockLog gives back the calls it received, which the tests search for the arguments sent. One
 * test skips the bus and checks the parser of /proc stat lines directly.
 */
#include "system/backends/OSKPolkitAuthority.h"

#include "PrivateDBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString polkit1 = QStringLiteral("org.freedesktop.PolicyKit1");
const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString adminAction = QStringLiteral("com.tarnoly.system.privilege.admin");

class OSKPolkitAuthorityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_bus.isValid());
        ASSERT_TRUE(_bus.startTemplate(QStringLiteral("polkitd"), polkit1));
    }

    // True only for a normal reply; a D-Bus error reply counts as failure.
    bool callMock(const QString &method, const QVariantList &arguments) const
    {
        return _bus.callMock(polkit1, authorityPath, method, arguments).type() == QDBusMessage::ReplyMessage;
    }

    PrivateDBus _bus;
};

// The kernel's clock of process start times: ticks since boot.
double uptimeTicks()
{
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!uptime.open(QIODevice::ReadOnly))
        return -1;
    return uptime.readAll().split(' ').value(0).toDouble() * double(::sysconf(_SC_CLK_TCK));
}

} // namespace

// Only the action named in SetAllowed is granted. After AllowUnknown(true), an action the mock
// does not know is granted as well.
TEST_F(OSKPolkitAuthorityTest, AnswersWhatPolkitDecidesForTheAction)
{
    ASSERT_TRUE(callMock(QStringLiteral("SetAllowed"), {QStringList{adminAction}}));
    OSKPolkitAuthority authority(_bus.connection());
    const qint64 pid = ::getpid(), uid = ::getuid();

    EXPECT_TRUE(authority.isProcessAuthorized(pid, uid, adminAction));
    EXPECT_FALSE(authority.isProcessAuthorized(pid, uid, QStringLiteral("com.tarnoly.other")));
    ASSERT_TRUE(callMock(QStringLiteral("AllowUnknown"), {true}));
    EXPECT_TRUE(authority.isProcessAuthorized(pid, uid, QStringLiteral("com.tarnoly.other")));

    // No dialog may be asked for (flags 0) and the details and the cancellation id stay empty.
    const QString log = QString::fromUtf8(_bus.mockLog(polkit1));
    // The action string is followed by an empty details map, flags 0 and an empty cancellation id.
    EXPECT_TRUE(log.contains(QStringLiteral("\"%1\" {} 0 \"\"").arg(adminAction))) << qPrintable(log);
}

// The subject is the process itself, named so that a later process with the same pid is not taken for
// it, even when the command name holds blanks and parentheses that would shift a naive split.
TEST_F(OSKPolkitAuthorityTest, NamesTheProcessByPidStartTimeAndUid)
{
    // The link's name puts blanks and parentheses into the command field of the child's stat line.
    // The child's start is bracketed by two uptime readings.
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("x) 1 2 (y z"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sleep"), program));
    QProcess child;
    const double before = uptimeTicks();
    child.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    const double after = uptimeTicks();
    const qint64 pid = child.processId();

    OSKPolkitAuthority authority(_bus.connection());
    // The uid 4321 is passed as given, and the subject must carry it unchanged.
    EXPECT_FALSE(authority.isProcessAuthorized(pid, 4321, adminAction));
    child.kill();
    child.waitForFinished();

    const QString log = QString::fromUtf8(_bus.mockLog(polkit1));
    // The subject is a unix-process with pid as UInt32, start-time as UInt64 and uid as Int32,
    // matched in that key order.
    const QRegularExpressionMatch subject =
        QRegularExpression(
            QStringLiteral(R"(dbus\.String\('unix-process'\), dbus\.Dictionary\(\{)"
                           R"(dbus\.String\('pid'\): dbus\.UInt32\((\d+), variant_level=1\), )"
                           R"(dbus\.String\('start-time'\): dbus\.UInt64\((\d+), variant_level=1\), )"
                           R"(dbus\.String\('uid'\): dbus\.Int32\((\d+), variant_level=1\)\})"))
            .match(log);
    ASSERT_TRUE(subject.hasMatch()) << qPrintable(log);
    EXPECT_EQ(subject.captured(1).toLongLong(), pid);
    EXPECT_EQ(subject.captured(3).toLongLong(), 4321);
    const double startTime = subject.captured(2).toDouble();
    // One tick of slack on each side of the bracket.
    EXPECT_GE(startTime, before - 1);
    EXPECT_LE(startTime, after + 1);
}

// A hung polkitd costs the caller the time-out, never more, and the answer is no.
TEST_F(OSKPolkitAuthorityTest, RefusesWhenPolkitDoesNotAnswerInTime)
{
    // Even with every action allowed, the hang must give false well before 5 s when the authority
    // is built with a time-out of 300.
    ASSERT_TRUE(callMock(QStringLiteral("AllowUnknown"), {true}));
    ASSERT_TRUE(callMock(QStringLiteral("SimulateHang"), {true}));
    OSKPolkitAuthority authority(_bus.connection(), 300);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(authority.isProcessAuthorized(::getpid(), ::getuid(), adminAction));
    EXPECT_LT(timer.elapsed(), 5000);
}

// Without polkit on the bus, without a bus, or for a process that is gone, nobody is authorized, at once.
TEST(OSKPolkitAuthority, RefusesWithoutPolkitWithoutABusOrWithoutTheProcess)
{
    // One bus has no polkitd, and the other connection failed to connect. Both must refuse in
    // under a second.
    PrivateDBus bus;
    ASSERT_TRUE(bus.isValid());
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/tarnoly/bus"), QStringLiteral("nobus"));
    ASSERT_FALSE(noBus.isConnected());

    for (const QDBusConnection &connection : {bus.connection(), noBus}) {
        OSKPolkitAuthority authority(connection);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(authority.isProcessAuthorized(::getpid(), ::getuid(), adminAction));
        EXPECT_LT(timer.elapsed(), 1000);
    }
    // Drops the named connection so that later tests can reuse the name.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));

    // polkitd now grants everything, so the refusals below come from the authority's own checks.
    // The call for this process succeeds first, to show the setup works.
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("polkitd"), polkit1));
    ASSERT_EQ(bus.callMock(polkit1, authorityPath, QStringLiteral("AllowUnknown"), {true}).type(),
              QDBusMessage::ReplyMessage);
    OSKPolkitAuthority authority(bus.connection());
    ASSERT_TRUE(authority.isProcessAuthorized(::getpid(), ::getuid(), adminAction));
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    // A pid that has already exited, 0 and -1 are all refused, and so is a uid of -1.
    for (const qint64 pid : {gonePid, qint64(0), qint64(-1)})
        EXPECT_FALSE(authority.isProcessAuthorized(pid, ::getuid(), adminAction)) << pid;
    EXPECT_FALSE(authority.isProcessAuthorized(::getpid(), -1, adminAction));
}

// In each good case, 987654 is field 22 counted from the pid. It is found only by counting from
// the last ')', which survives parentheses, blanks and a newline inside the command name. No
// parentheses, too few fields, a negative value or empty input all give nullopt.
TEST(OSKPolkitAuthority, ReadsTheStartTimeAfterTheLastParenthesis)
{
    const QByteArray tail = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 987654 20 21\n";
    struct Case
    {
        QByteArray stat;
        std::optional<quint64> expected;
    };
    const Case cases[] = {
        {"42 (sleep)" + tail, 987654},
        {"42 (x) 1 2 (y z)" + tail, 987654},
        {"42 ())) ((()" + tail, 987654},
        {"42 (a\nb)" + tail, 987654},
        {"42 sleep S 1 2 3", std::nullopt},
        {"42 (sleep) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", std::nullopt},
        {"42 (sleep) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 -5 20", std::nullopt},
        {QByteArray(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OSKPolkitAuthority::startTimeFromStat(c.stat), c.expected) << c.stat.constData();
}
