/*
 * End-to-end tests of the admin tool, run as its own process against the staged daemon running as
 * root. SetUp copies a staged root, puts two probe plug-ins in its plug-ins folder, starts the
 * daemon and waits until it has applied its empty default schedule. Each test then runs the tool
 * through admin (as root) or adminAsNobody. It checks the exit code and output, then the
 * preferences file the daemon wrote: its content through preferences and its permission bits
 * through preferencesMode. Input files come from writePlist, which places them inside the staged
 * root.
 */
#include "ChildProcess.h"
#include "ScheduleEntry.h"
#include "StagedPlugIns.h"
#include "StagedSystem.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QString toolPath = OSKPaths::adminToolExecutable;
// Checked with startsWith, so the tool may add more text after this line on standard error.
const QString scheduleRefusal =
    QStringLiteral("tarnoly-admin: the daemon refused the request (root or an administrator may change "
                   "the schedule)\n");

// Builds an entry at hour:15 with alert 0 and one active day, then overwrites the enabled flag;
// the tests pass 0 wherever the daemon must not schedule the entry.
QVariantMap entry(const QString &type, qint64 hour, qint64 enabled)
{
    QVariantMap result = ScheduleEntry::make(type, hour, qint64(15), {{QStringLiteral("Alert"), qint64(0)}},
                                             {QStringLiteral("Active On Sunday")});
    result.insert(TLScheduleKeys::isEnabled, enabled);
    return result;
}

// The staged daemon, run as root in a fresh root whose plug-ins folder holds two do-nothing plug-ins,
// and the staged tool run against it as a separate process.
class AdminToolTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping before anything else is staged reports a non-root run as skipped rather than
        // failed.
        if (!ChildProcess::isRoot())
            GTEST_SKIP() << "the daemon runs as root only; run the tests as root";
        ASSERT_TRUE(_system.isValid()) << "the staged root could not be copied";
        // The plugins test expects exactly these two identifiers, in this order, so the folder
        // must hold nothing else.
        ASSERT_TRUE(StagedPlugIns::replace(_system.root(),
                                           {QStringLiteral(ADMIN_PLUGINS_DIR "/AdminProbeAlpha.tlplugin"),
                                            QStringLiteral(ADMIN_PLUGINS_DIR "/AdminProbeBeta.tlplugin")}));
        // Kept so a test can check that the daemon survived the tool's requests.
        _daemon = _system.startDaemon();
        // The first read creates the defaults and the second applies their empty schedule: from then on
        // the daemon serves requests.
        ASSERT_TRUE(_system.waitForLog(QStringLiteral("Daemon): No scheduled event\n")))
            << qPrintable(_system.log());
    }

    ChildResult admin(const QStringList &arguments) const
    {
        // The staged environment makes the tool reach this daemon rather than any other on the
        // machine.
        return ChildProcess::run(_system.root().file(toolPath), arguments, _system.environment());
    }
    ChildResult adminAsNobody(const QStringList &arguments) const
    {
        return ChildProcess::runAs(ChildProcess::nobody, _system.root().file(toolPath), arguments,
                                   _system.environment());
    }

    // The file lives in the staged root with mode 0644; on a failed write the path is still
    // returned and only this EXPECT records it.
    QString writePlist(const QString &name, const QVariant &value) const
    {
        QString path = _system.root().file(QLatin1Char('/') + name);
        EXPECT_TRUE(OSKPropertyList::writeFile(value, path, {true, 0644}));
        return path;
    }
    // Reads the file the daemon wrote; the tests treat an empty optional as a failure.
    std::optional<QVariantMap> preferences() const
    {
        return OSKPropertyList::readDictionary(_system.root().file(OSKPaths::preferencesFile));
    }
    mode_t preferencesMode() const
    {
        // Zero-initialised, and a failed stat returns 0, which never equals 0644, so a missing
        // file fails the mode check.
        struct stat info
        {};
        if (::stat(_system.root().file(OSKPaths::preferencesFile).toLocal8Bit().constData(), &info) != 0)
            return 0;
        // Keeps permission and setuid/setgid/sticky bits and drops the file type: a regular file's
        // 0100644 gives 0644.
        return info.st_mode & 07777;
    }

    StagedSystem _system;
    QProcess *_daemon = nullptr;
};

} // namespace

TEST_F(AdminToolTest, VersionAndPlugInsComeFromTheRunningDaemon)
{
    const ChildResult version = admin({QStringLiteral("version")});
    EXPECT_EQ(version.exitCode, 0) << version.standardError.constData();
    EXPECT_EQ(version.standardOutput, QByteArray("2.4.1\n"));

    const ChildResult plugIns = admin({QStringLiteral("plugins")});
    EXPECT_EQ(plugIns.exitCode, 0) << plugIns.standardError.constData();
    EXPECT_EQ(plugIns.standardOutput.toStdString(),
              "com.tarnoly.test.AdminProbeAlpha\ncom.tarnoly.test.AdminProbeBeta\n");

    // Run as root, the tool must not have wiped the socket folder as the daemon does when it starts.
    EXPECT_TRUE(QFile::exists(TLCommunicationCenter::daemonSocketPath()));
    // Only the daemon's own start-up line may be there; a second one would mean the tool cleared
    // the folder too.
    EXPECT_EQ(_system.log().count(QStringLiteral("Cleared sockets folder")), 1) << qPrintable(_system.log());
    EXPECT_EQ(admin({QStringLiteral("ping")}).standardOutput, QByteArray("the daemon answers\n"));
    // The daemon must still be running after three tool requests.
    EXPECT_EQ(_daemon->state(), QProcess::Running);
}

TEST_F(AdminToolTest, SetScheduleIsStoredAndReadBack)
{
    // Both entries are disabled, so storing them makes the daemon schedule nothing.
    const QVariantList entries{entry(QStringLiteral("com.tarnoly.test.AdminProbeAlpha"), 3, 0),
                               entry(QStringLiteral("com.tarnoly.test.AdminProbeBeta"), 4, 0)};
    const QString file = writePlist(QStringLiteral("schedule.plist"), entries);

    const ChildResult set = admin({QStringLiteral("set-schedule"), file});
    EXPECT_EQ(set.exitCode, 0) << set.standardError.constData();
    EXPECT_TRUE(set.standardOutput.isEmpty());
    const std::optional<QVariantMap> stored = preferences();
    ASSERT_TRUE(stored);
    // The schedule must be stored exactly as sent, entry for entry.
    EXPECT_EQ(stored->value(QStringLiteral("Schedule Array")), QVariant(entries));
    // The rest of the preferences (here the defaults) is kept.
    EXPECT_EQ(stored->value(QStringLiteral("Show In Menu Bar")), QVariant(qint64(1)));
    // The daemon, not the tool, writes the file, and it must leave it at 0644.
    EXPECT_EQ(preferencesMode(), mode_t(0644));
    EXPECT_TRUE(
        _system.log().contains(QStringLiteral(" - 0 - Admin): Calendrier envoye au demon (2 entrees)\n")))
        << qPrintable(_system.log());

    const ChildResult read = admin({QStringLiteral("schedule")});
    EXPECT_EQ(read.exitCode, 0) << read.standardError.constData();
    EXPECT_TRUE(read.standardOutput.startsWith("<?xml"));
    // Parsing the XML output must give back the very list that was sent.
    EXPECT_EQ(OSKPropertyList::fromData(read.standardOutput), std::optional<QVariant>(entries));

    const ChildResult reload = admin({QStringLiteral("reload")});
    EXPECT_EQ(reload.exitCode, 0) << reload.standardError.constData();
    EXPECT_TRUE(
        _system.log().contains(QStringLiteral(" - 0 - Admin): Calendrier reapplique par le demon\n")));
}

TEST_F(AdminToolTest, SendPrefsHasTheDaemonWriteThePreferencesFile)
{
    // A full set of preferences with one disabled entry, so the whole map can be compared after
    // the round trip.
    const QVariantMap prefs{
        {QStringLiteral("Check Updates"), qint64(0)},
        {QStringLiteral("Check Updates Frequency"), qint64(1)},
        {QStringLiteral("Show In Menu Bar"), qint64(0)},
        {QStringLiteral("Enable Network Administration"), qint64(0)},
        {QStringLiteral("Prefs Version"), qint64(241)},
        {QStringLiteral("Schedule Array"),
         QVariantList{entry(QStringLiteral("com.tarnoly.test.AdminProbeBeta"), 5, 0)}},
    };
    const QString file = writePlist(QStringLiteral("prefs.plist"), prefs);
    // A source of another mode shows that the mode on disk is the daemon's doing.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    const ChildResult sent = admin({QStringLiteral("send-prefs"), file});
    EXPECT_EQ(sent.exitCode, 0) << sent.standardError.constData();
    // The whole file must equal what was sent, with nothing added from the defaults.
    EXPECT_EQ(preferences(), std::optional<QVariantMap>(prefs));
    EXPECT_EQ(preferencesMode(), mode_t(0644));
    // The daemon reloads what it wrote; the one entry is disabled, so it schedules nothing again.
    EXPECT_TRUE(_system.waitForLog(QStringLiteral("Daemon): No scheduled event\n"), 10000, 2));
    EXPECT_TRUE(_system.log().contains(
        QStringLiteral(" - 0 - Admin): Preferences envoyees au demon (1 entrees au calendrier)\n")));
    const ChildResult read = admin({QStringLiteral("schedule")});
    EXPECT_EQ(OSKPropertyList::fromData(read.standardOutput),
              std::optional<QVariant>(prefs.value(QStringLiteral("Schedule Array"))));
}

TEST_F(AdminToolTest, AnOrdinaryUserMayReadButNotChange)
{
    // Without access by other users, nobody could not run the tool and the refusals below would
    // prove nothing.
    ASSERT_TRUE(ChildProcess::reachableByOthers(_system.root().file(toolPath)));
    // Raw bytes, so any rewrite of the file is caught, even one that keeps the same values.
    const QByteArray before = _system.root().read(OSKPaths::preferencesFile);
    const QString schedule =
        writePlist(QStringLiteral("schedule.plist"),
                   QVariantList{entry(QStringLiteral("com.tarnoly.test.AdminProbeAlpha"), 6, 1)});
    const QString prefs =
        writePlist(QStringLiteral("prefs.plist"), QVariantMap{{QStringLiteral("Check Updates"), qint64(0)}});

    const ChildResult version = adminAsNobody({QStringLiteral("version")});
    EXPECT_EQ(version.exitCode, 0) << version.standardError.constData();
    EXPECT_EQ(version.standardOutput, QByteArray("2.4.1\n"));

    const ChildResult set = adminAsNobody({QStringLiteral("set-schedule"), schedule});
    EXPECT_EQ(set.exitCode, 1);
    EXPECT_TRUE(set.standardError.startsWith(scheduleRefusal.toUtf8())) << set.standardError.constData();

    const ChildResult sent = adminAsNobody({QStringLiteral("send-prefs"), prefs});
    EXPECT_EQ(sent.exitCode, 1);
    EXPECT_EQ(sent.standardError,
              QByteArray("tarnoly-admin: the daemon refused the preferences (root or an administrator "
                         "may change them)\n"));

    // Neither refused request may have touched the file.
    EXPECT_EQ(_system.root().read(OSKPaths::preferencesFile), before);
    // A refused schedule must not reach the daemon's log line for a stored or reapplied schedule.
    EXPECT_FALSE(_system.log().contains(QStringLiteral("Admin): Calendrier"))) << qPrintable(_system.log());
}
