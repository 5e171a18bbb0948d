/*
 * Gives a test its own install root: the constructor points TARNOLY_ROOT at a fresh temporary
 * folder, and the destructor puts back the earlier value or unsets the variable if none was set. A
 * system path such as "/x/y" maps to the same path under that folder, and the file helpers create
 * parent folders, write, read or build a user's runtime folder there.
 */
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

TemporaryRoot::TemporaryRoot()
    : _hadRoot(qEnvironmentVariableIsSet("TARNOLY_ROOT"))
{
    // Saved before the override so the destructor can restore it; _hadRoot tells an unset variable
    // from one set to an empty value.
    _previousRoot = qgetenv("TARNOLY_ROOT");
    qputenv("TARNOLY_ROOT", _dir.path().toLocal8Bit());
}

TemporaryRoot::~TemporaryRoot()
{
    if (_hadRoot)
        qputenv("TARNOLY_ROOT", _previousRoot);
    else
        qunsetenv("TARNOLY_ROOT");
}

bool TemporaryRoot::makeParent(const QString &systemPath) const
{
    return QDir().mkpath(QFileInfo(file(systemPath)).absolutePath());
}

bool TemporaryRoot::write(const QString &systemPath, const QByteArray &contents) const
{
    if (!makeParent(systemPath))
        return false;
    QFile out(file(systemPath));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(contents) == contents.size();
}

QByteArray TemporaryRoot::read(const QString &systemPath) const
{
    QFile in(file(systemPath));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool TemporaryRoot::makeRuntimeFolder(uid_t uid) const
{
    const QString folder = file(OSKPaths::userRuntimeFolders) + QLatin1Char('/') + QString::number(uid);
    const QByteArray encoded = QFile::encodeName(folder);
    // Every user passes through the base to their own folder, as on a real machine.
    return QDir().mkpath(folder) &&
           ::chmod(QFile::encodeName(file(OSKPaths::userRuntimeFolders)).constData(), 0755) == 0 &&
           ::chown(encoded.constData(), uid, gid_t(uid)) == 0 && ::chmod(encoded.constData(), 0700) == 0;
}
