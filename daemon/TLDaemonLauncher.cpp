#include "TLDaemonLauncher.h"

#include "TLDaemonController.h"

#include "system/OSKLog.h"
#include "system/OSKProcessInfo.h"

#include <QCoreApplication>

#include <memory>
#include <unistd.h>

TLDaemonLauncher::Refusal TLDaemonLauncher::checkStartup(uid_t effectiveUid,
                                                         const QList<qint64> &uidsWithOwnName)
{
    if (effectiveUid != 0)
        return Refusal::NotRoot;
    // The starting process is one of root's matches: more than one means another daemon runs.
    if (uidsWithOwnName.count(0) > 1)
        return Refusal::AlreadyRunning;
    return Refusal::None;
}

int TLDaemonLauncher::run(int argc, char **argv)
{
    const uid_t euid = geteuid();
    const QList<qint64> instances =
        euid == 0 ? OSKProcessInfo::uidsOfProcessesWithName(OSKProcessInfo::processName()) : QList<qint64>();
    switch (checkStartup(euid, instances)) {
    case Refusal::NotRoot:
        OSKLog("Tarnoly daemon must be launched as root !");
        return 1;
    case Refusal::AlreadyRunning:
        OSKLog("Tarnoly daemon already launched. Exiting... (%d)", getppid());
        return 1;
    case Refusal::None:
        break;
    }
    if (setuid(0) != 0) {
        OSKLog("Cannot setuid(0)");
        return 1;
    }
    // Leave the controlling terminal of whoever started us; failing (already a group leader) is harmless.
    (void)setsid();
    OSKLog("Lancement du demon (uid: %d).", geteuid());

    QCoreApplication application(argc, argv);
    auto controller = std::make_unique<TLDaemonController>();
    application.exec();
    controller.reset();
    OSKLog("Fin d'execution");
    return 0;
}
