#include "foundation/OSKPaths.h"

#include <QDir>

QString OSKPaths::root()
{
    // Read on every call: whole systems are run side by side in temporary roots, each process with its own.
    QString configured = qEnvironmentVariable("TARNOLY_ROOT");
    if (configured.isEmpty())
        return {};
    configured = QDir::cleanPath(QDir(configured).absolutePath());
    return configured == QLatin1String("/") ? QString() : configured;
}

QString OSKPaths::resolve(const QString &systemPath)
{
    const QString base = root();
    if (base.isEmpty() || !systemPath.startsWith(QLatin1Char('/')))
        return systemPath;
    return base + systemPath;
}
