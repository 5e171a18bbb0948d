#include "TLUninstallPlan.h"

#include "foundation/OSKPaths.h"

#include <QFileInfo>

#include <systemd/sd-daemon.h>

namespace {

QString executableOrEmpty(const QString &path)
{
    return QFileInfo(path).isExecutable() ? path : QString();
}

} // namespace

TLUninstallPlan TLUninstallPlan::forFacts(const Facts &facts)
{
    if (!facts.packageListed)
        return {Method::DeleteApplication, {}, {}};
    if (facts.dpkg.isEmpty())
        return {Method::LeaveInPlace, {}, {}};
    if (!facts.root.isEmpty()) {
        // A root of its own with its own package database: its packages are removed there, and the
        // machine's service manager runs none of its services.
        return {Method::StartDetachedCommand,
                facts.dpkg,
                {QStringLiteral("--root=") + facts.root, QStringLiteral("--remove"), packageName}};
    }
    if (facts.systemdBooted && !facts.systemdRun.isEmpty()) {
        // The package's removal script stops tarnolyd.service, and stopping a service kills every
        // process in it: the removal runs as a transient unit of its own, which --collect discards
        // afterwards even if it failed (its journal keeps what happened).
        return {Method::RunCommand,
                facts.systemdRun,
                {QStringLiteral("--no-block"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                 QStringLiteral("--unit=") + removalUnit,
                 QStringLiteral("--description=Removal of the %1 package").arg(packageName),
                 QStringLiteral("--setenv=DEBIAN_FRONTEND=noninteractive"), facts.dpkg,
                 QStringLiteral("--remove"), packageName}};
    }
    return {Method::StartDetachedCommand, facts.dpkg, {QStringLiteral("--remove"), packageName}};
}

TLUninstallPlan::Facts TLUninstallPlan::probe()
{
    Facts facts;
    facts.root = OSKPaths::root();
    facts.packageListed = QFileInfo(OSKPaths::resolve(OSKPaths::packageFileList)).isFile();
    facts.dpkg = executableOrEmpty(OSKPaths::resolve(OSKPaths::dpkg));
    facts.systemdRun = executableOrEmpty(OSKPaths::resolve(OSKPaths::systemdRun));
    facts.systemdBooted = sd_booted() > 0;
    return facts;
}
