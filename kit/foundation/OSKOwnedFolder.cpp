#include "foundation/OSKOwnedFolder.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OSKOwnedFolder::Problem OSKOwnedFolder::check(const QString &path, uid_t owner)
{
    struct stat info
    {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return Problem::Missing;
    if (!S_ISDIR(info.st_mode))
        return Problem::NotAFolder;
    if (info.st_uid != owner)
        return Problem::WrongOwner;
    // Even with the sticky bit, whoever may write the folder may take a name before its owner does.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return Problem::WritableByOthers;
    return Problem::None;
}

OSKOwnedFolder::Problem OSKOwnedFolder::prepare(const QString &path, mode_t mode, uid_t owner,
                                                bool withParents)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info
    {};
    if (::lstat(encoded.constData(), &info) != 0) {
        if (withParents)
            QDir().mkpath(QFileInfo(path).path());
        // A folder that another process makes meanwhile is checked like any existing one; ours gets
        // its mode whatever the umask, set through the descriptor so that no link is followed.
        if (::mkdir(encoded.constData(), 0700) == 0) {
            const int folder = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder >= 0) {
                ::fchmod(folder, mode);
                ::close(folder);
            }
        }
    }
    return check(path, owner);
}

QString OSKOwnedFolder::refusalMessage(const QString &path, Problem problem, uid_t owner)
{
    switch (problem) {
    case Problem::None:
        break;
    case Problem::Missing:
        return QStringLiteral("Socket folder missing and not made: %1").arg(path);
    case Problem::NotAFolder:
        return QStringLiteral("Socket folder refused, not a folder: %1").arg(path);
    case Problem::WrongOwner:
        return QStringLiteral("Socket folder refused, not owned by uid %1: %2").arg(owner).arg(path);
    case Problem::WritableByOthers:
        return QStringLiteral("Socket folder refused, others may write in it: %1").arg(path);
    }
    return {};
}
