/*
 * Checks the uninstall plan in three parts. forFacts picks a removal method and command from given
 * facts, without looking at the machine. probe gathers those facts from files under the install
 * root. processesRunning keeps the processes whose executable is one of the installation's
 * programs.
 */
#include "TLUninstallPlan.h"

#include "TemporaryRoot.h"
#include "foundation/OSKPaths.h"

#include <QFile>
#include <gtest/gtest.h>

using Method = TLUninstallPlan::Method;

// A packaged install is removed by dpkg, preferably in a transient systemd unit, so that stopping
// the daemon's service does not stop the removal. Without systemd or systemd-run, dpkg is started
// detached; without dpkg, the files are left; unpackaged installs are deleted.
TEST(TLUninstallPlan, RemovesAPackagedInstallationThroughThePackageManagerOutsideTheService)
{
    const QString &dpkg = OSKPaths::dpkg;
    const QString &systemdRun = OSKPaths::systemdRun;
    const QString guest = QStringLiteral("/srv/guest");
    struct Case
    {
        const char *what;
        TLUninstallPlan::Facts facts;
        Method method;
        QString program;
        QStringList arguments;
    };
    const QStringList removal{QStringLiteral("--remove"), QStringLiteral("tarnoly")};
    // These are systemd-run options: --no-block returns without waiting, and --collect lets the
    // unit be discarded even if it fails.
    const QStringList inATransientUnit{
        QStringLiteral("--no-block"),
        QStringLiteral("--quiet"),
        QStringLiteral("--collect"),
        QStringLiteral("--unit=tarnoly-uninstall"),
        QStringLiteral("--description=Removal of the tarnoly package"),
        QStringLiteral("--setenv=DEBIAN_FRONTEND=noninteractive"),
        dpkg,
        QStringLiteral("--remove"),
        QStringLiteral("tarnoly"),
    };
    // The Facts fields are the root, whether the package is listed, the dpkg and systemd-run
    // paths, and whether systemd is running.
    const Case cases[] = {
        {"a staged root",
         {QStringLiteral("/tmp/r"), false, {}, {}, false},
         Method::DeleteApplication,
         {},
         {}},
        {"installed by hand on a machine with the package tools",
         {{}, false, dpkg, systemdRun, true},
         Method::DeleteApplication,
         {},
         {}},
        {"packaged, under systemd",
         {{}, true, dpkg, systemdRun, true},
         Method::RunCommand,
         systemdRun,
         inATransientUnit},
        // Nothing would stop the daemon's service, so nothing would kill a child left behind.
        {"packaged, systemd not running",
         {{}, true, dpkg, systemdRun, false},
         Method::StartDetachedCommand,
         dpkg,
         removal},
        {"packaged, systemd-run missing",
         {{}, true, dpkg, {}, true},
         Method::StartDetachedCommand,
         dpkg,
         removal},
        {"packaged, dpkg missing", {{}, true, {}, systemdRun, true}, Method::LeaveInPlace, {}, {}},
        {"a root with a package database of its own",
         {guest, true, guest + dpkg, systemdRun, true},
         Method::StartDetachedCommand,
         guest + dpkg,
         QStringList{QStringLiteral("--root=/srv/guest")} + removal},
    };
    for (const Case &c : cases) {
        const TLUninstallPlan plan = TLUninstallPlan::forFacts(c.facts);
        EXPECT_EQ(plan.method, c.method) << c.what;
        EXPECT_EQ(plan.program, c.program) << c.what;
        EXPECT_EQ(plan.arguments, c.arguments) << c.what;
    }
}

// probe reports the temporary root as the install root. dpkg counts only if it sits under that
// root and can be run: a script without the owner execute bit is ignored until the bit is set.
TEST(TLUninstallPlan, ReadsThePackageDatabaseAndCommandsUnderTheInstallRoot)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.isValid());
    TLUninstallPlan::Facts facts = TLUninstallPlan::probe();
    EXPECT_EQ(facts.root, root.path());
    EXPECT_FALSE(facts.packageListed);
    EXPECT_TRUE(facts.dpkg.isEmpty()) << "the machine's own dpkg is no command of the root";

    ASSERT_TRUE(root.write(OSKPaths::packageFileList, "/.\n"));
    ASSERT_TRUE(root.write(OSKPaths::dpkg, "#!/bin/sh\n"));
    facts = TLUninstallPlan::probe();
    EXPECT_TRUE(facts.packageListed);
    EXPECT_TRUE(facts.dpkg.isEmpty()) << "a file that cannot be run is no command";

    QFile(root.file(OSKPaths::dpkg)).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(TLUninstallPlan::probe().dpkg, root.file(OSKPaths::dpkg));
}

// Processes are told by their program's path, as the kernel gives it, never by their name.
TEST(TLUninstallPlan, StopsTheProcessesOfTheInstallationsProgramsOnly)
{
    const QString &agent = OSKPaths::agentExecutable;
    const QString &host = OSKPaths::hostExecutable;
    // Only pids 10 and 11 match: the agent's exact path, and the host's path with the single "
    // (deleted)" that Linux appends to replaced executables. Another directory, a prefix match, a
    // doubled suffix, an empty path and pid 0 are all dropped.
    const QList<TLUninstallPlan::RunningProcess> processes = {
        {10, agent},
        {11, host + QStringLiteral(" (deleted)")},
        {12, QStringLiteral("/home/mallory/Tarnoly Agent")},
        {13, QStringLiteral("/usr/bin/Tarnoly")},
        {14, host + QStringLiteral("-helper")},
        {15, host + QStringLiteral(" (deleted) (deleted)")},
        {16, QString()},
        {0, agent},
    };
    QList<qint64> pids;
    QStringList programs;
    for (const TLUninstallPlan::RunningProcess &process :
         TLUninstallPlan::processesRunning(processes, {agent, host})) {
        pids.append(process.pid);
        programs.append(process.executable);
    }
    EXPECT_EQ(pids, (QList<qint64>{10, 11}));
    // The suffix is stripped from the reported executable, and the input order is kept.
    EXPECT_EQ(programs, (QStringList{agent, host}));
}
