#include "ChildProcess.h"
#include "EventLoopWait.h"
#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"

#include <QDBusArgument>
#include <QDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Who may change the system: the staged daemon as root, logind naming an ordinary user as the console
// user, and a polkit stand-in that authorizes by subject and keeps every check it was asked.
namespace {

const QString polkit = u"org.freedesktop.PolicyKit1"_s;
const QString authorityPath = u"/org/freedesktop/PolicyKit1/Authority"_s;
const QString adminAction = u"com.tarnoly.system.privilege.admin"_s;
constexpr uint allowInteraction = 1;

struct Check
{
    uint pid = 0;
    int uid = -1;
    uint flags = 0;
};

class DaemonAuthorizationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip, not a failure, so that the suite still passes when it is run as an ordinary
        // user.
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root and its callers as another user: needs root";
        ASSERT_TRUE(_bus.isValid()) << "no private bus";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
        ASSERT_TRUE(LogindStandIn::startWithConsoleUser(_bus, ChildProcess::nobody, u"nobody"_s));
        ASSERT_TRUE(_bus.startTemplate(QStringLiteral(POLKIT_SUBJECTS_TEMPLATE), polkit));
        _system.startDaemon();
        // The bytes are read only after this line appears, so they include whatever the daemon
        // wrote while starting, and the last check of the first test compares against that.
        ASSERT_TRUE(_system.waitForLog(u"Daemon): No scheduled event\n"_s)) << qPrintable(_system.log());
        _before = _system.root().read(OSKPaths::preferencesFile);
        // Check Updates at 0 is the value the second test looks for in the file once the save has
        // gone through.
        _prefsFile =
            writePlist(u"/var/tmp/prefs.plist"_s,
                       QVariantMap{{u"Check Updates"_s, qint64(0)}, {u"Schedule Array"_s, QVariantList()}});
        _scheduleFile = writePlist(u"/var/tmp/schedule.plist"_s, QVariantList());
    }

    // The file is made with mode 0644 because the poster reads it as nobody; EXPECT rather than
    // ASSERT because gtest's ASSERT only works in functions that return void.
    QString writePlist(const QString &systemPath, const QVariant &value) const
    {
        EXPECT_TRUE(_system.root().makeParent(systemPath));
        EXPECT_TRUE(OSKPropertyList::writeFile(value, _system.root().file(systemPath), {true, 0644}));
        return _system.root().file(systemPath);
    }
    QProcessEnvironment posterEnvironment() const
    {
        QProcessEnvironment environment = _system.environment();
        environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, _bus.address());
        return environment;
    }
    ChildResult posterAsConsoleUser(const QStringList &arguments) const
    {
        return ChildProcess::runAs(ChildProcess::nobody, QStringLiteral(SCHEDULE_POSTER), arguments,
                                   posterEnvironment());
    }
    bool allowConsoleUser() const
    {
        // Allows the admin action for the uid nobody and for no other subject; an error reply from
        // the mock gives false.
        return _bus.callMock(polkit, authorityPath, u"Allow"_s,
                             {QStringList{adminAction},
                              QVariant::fromValue(QList<uint>{ChildProcess::nobody}),
                              QVariant::fromValue(QList<uint>())})
                   .type() == QDBusMessage::ReplyMessage;
    }
    std::vector<Check> checks() const
    {
        // The checks come back in the order they were asked; an error reply or an empty answer
        // gives an empty list.
        const QDBusMessage reply = _bus.callMock(polkit, authorityPath, u"Checks"_s);
        std::vector<Check> result;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            Check check;
            array.beginStructure();
            array >> check.pid >> check.uid >> check.flags;
            array.endStructure();
            result.push_back(check);
        }
        array.endArray();
        return result;
    }

    PrivateDBus _bus{PrivateDBus::Role::SystemBus};
    StagedSystem _system;
    QByteArray _before;
    QString _prefsFile, _scheduleFile;
};

} // namespace

TEST_F(DaemonAuthorizationTest, TheConsoleUserWithoutThePolkitRightChangesNothing)
{
    // A loaded plug-in and the present moment: only the daemon's own request to act is missing.
    const QString actFile =
        writePlist(u"/var/tmp/act.plist"_s,
                   QVariantMap{{u"Schedule Date"_s, QDateTime::currentDateTimeUtc()},
                               {u"Schedule Bundle Path"_s,
                                _system.root().file(OSKPaths::plugInsFolder) + u"/Sleep.tlplugin"_s},
                               {u"Schedule Parameters"_s, QVariantMap()}});
    // Act is refused without polkit being consulted, which is why only the four changes below
    // count.
    const ChildResult act = posterAsConsoleUser({u"act"_s, actFile});
    EXPECT_EQ(act.standardOutput, QByteArray("NO\n")) << act.standardError.constData();
    EXPECT_TRUE(_system.waitForLog(
        u"Daemon): Requete DaemonMustActEvent refusee (uid: %1)\n"_s.arg(ChildProcess::nobody)))
        << qPrintable(_system.log());
    EXPECT_FALSE(_system.log().contains(u"Action dans le demon"_s));

    const struct
    {
        QStringList arguments;
        QByteArray answer;
        QString request;
    } refused[] = {
        {{u"save"_s, _prefsFile}, "NO\n", u"DaemonMustReloadPrefs"_s},
        {{u"set-schedule"_s, _scheduleFile}, "error: ", u"setScheduleArray:"_s},
        {{u"reload"_s}, "error: ", u"reloadScheduleArray"_s},
        {{u"uninstall"_s}, "error: ", u"uninstall"_s},
    };
    for (const auto &request : refused) {
        SCOPED_TRACE(qPrintable(request.arguments.first()));
        const ChildResult result = posterAsConsoleUser(request.arguments);
        EXPECT_EQ(result.exitCode, 1) << result.standardError.constData();
        EXPECT_TRUE(result.standardOutput.startsWith(request.answer)) << result.standardOutput.constData();
        EXPECT_TRUE(_system.waitForLog(
            u"Daemon): Requete %1 refusee (uid: %2)\n"_s.arg(request.request).arg(ChildProcess::nobody)))
            << qPrintable(_system.log());
    }
    // polkit was asked about each change (never about the act request), for the caller's own process.
    const std::vector<Check> asked = checks();
    // Exactly one check per refused change: a second check, or one for act, would change this
    // count.
    ASSERT_EQ(asked.size(), std::size(refused));
    for (const Check &check : asked) {
        EXPECT_EQ(check.uid, int(ChildProcess::nobody));
        EXPECT_GT(check.pid, 1u);
    }
    // The preferences keep their bytes, there is only the startup's applied schedule in the log,
    // and the bundle is still there, so uninstall did nothing.
    EXPECT_EQ(_system.root().read(OSKPaths::preferencesFile), _before);
    EXPECT_EQ(_system.log().count(u"No scheduled event"_s), 1) << "nothing was reloaded";
    EXPECT_TRUE(QDir(_system.root().file(OSKPaths::applicationBundle)).exists());
}

// A save from the settings window may have a person type a password: polkit is asked with interaction,
// the daemon answers everyone else meanwhile, and the save goes through once polkit says yes.
TEST_F(DaemonAuthorizationTest, WithTheRightTheSettingsWindowsSaveIsWrittenAndOthersAreServedMeanwhile)
{
    ASSERT_TRUE(allowConsoleUser());
    ASSERT_EQ(_bus.callMock(polkit, authorityPath, u"HoldAnswersFor"_s,
                            {QVariant::fromValue(QList<uint>{ChildProcess::nobody})})
                  .type(),
              QDBusMessage::ReplyMessage);
    QProcess save;
    save.setProcessEnvironment(posterEnvironment());
    // Started without waiting, unlike runAs, so the test can work while the save blocks; setpriv
    // execs the poster, so the process id stays that of this QProcess.
    save.start(u"setpriv"_s, {u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                              QStringLiteral(SCHEDULE_POSTER), u"save"_s, _prefsFile});
    ASSERT_TRUE(save.waitForStarted());
    ASSERT_TRUE(waitUntil(
        [&] {
            const QDBusMessage held = _bus.callMock(polkit, authorityPath, u"HeldAnswers"_s);
            return held.type() == QDBusMessage::ReplyMessage && held.arguments().value(0).toUInt() == 1;
        },
        30000));
    const std::vector<Check> asked = checks();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().pid, uint(save.processId()));
    EXPECT_EQ(asked.front().flags, allowInteraction);

    // While polkit waits for the person, the daemon answers the other callers.
    const ChildResult ping =
        ChildProcess::run(QStringLiteral(SCHEDULE_POSTER), {u"ping"_s}, posterEnvironment());
    // The ping is answered while the save's check is still pending, so the daemon's wait for
    // polkit does not block other callers.
    EXPECT_EQ(ping.standardOutput, QByteArray("YES\n"));
    EXPECT_EQ(save.state(), QProcess::Running) << "the save waits for the person";

    ASSERT_EQ(_bus.callMock(polkit, authorityPath, u"ReleaseAnswers"_s).type(), QDBusMessage::ReplyMessage);
    ASSERT_TRUE(save.waitForFinished(30000));
    EXPECT_EQ(save.readAllStandardOutput(), QByteArray("YES\n"));
    // A count of 2 means a reload followed the save: the first such line came at startup.
    EXPECT_TRUE(_system.waitForLog(u"Daemon): No scheduled event\n"_s, 10000, 2))
        << qPrintable(_system.log());
    EXPECT_EQ(OSKPropertyList::readDictionary(_system.root().file(OSKPaths::preferencesFile))
                  .value_or(QVariantMap())
                  .value(u"Check Updates"_s),
              QVariant(qint64(0)));

    // A tool's change asks polkit without interaction, and is allowed all the same.
    const ChildResult set = posterAsConsoleUser({u"set-schedule"_s, _scheduleFile});
    EXPECT_EQ(set.standardOutput, QByteArray("ok\n")) << qPrintable(_system.log());
    // set-schedule adds a second check, and the one at the back is the newest, made without
    // interaction.
    ASSERT_EQ(checks().size(), 2u);
    EXPECT_EQ(checks().back().flags, 0u);
}
