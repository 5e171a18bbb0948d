#include "foundation/OSKPlainFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OSKPlainFile OSKPlainFile::open(const QString &path, int flags, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking until the type is known: opening a FIFO to write would otherwise wait for a reader.
    const int base = (flags & ~(O_CREAT | O_EXCL | O_TRUNC)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    OSKPlainFile result;
    // A file removed between the two opens is simply created on the next round.
    for (int attempt = 0; attempt < 3 && result.descriptor < 0; ++attempt) {
        if (flags & O_CREAT) {
            result.descriptor = ::open(native.constData(), base | O_CREAT | O_EXCL, mode);
            if (result.descriptor >= 0 || errno != EEXIST)
                break;
        }
        result.descriptor = ::open(native.constData(), base);
        if (result.descriptor < 0 && !((flags & O_CREAT) && errno == ENOENT))
            break;
    }
    if (result.descriptor < 0) {
        // O_NOFOLLOW answers ELOOP for a link; a FIFO without a reader answers ENXIO.
        result.refused = errno == ELOOP || errno == ENXIO;
        return result;
    }
    struct stat info
    {};
    if (::fstat(result.descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(result.descriptor);
        result.descriptor = -1;
        result.refused = true;
        errno = ELOOP;
        return result;
    }
    ::fcntl(result.descriptor, F_SETFL, ::fcntl(result.descriptor, F_GETFL) & ~O_NONBLOCK);
    if ((flags & O_TRUNC) && ::ftruncate(result.descriptor, 0) != 0) {
        const int error = errno;
        ::close(result.descriptor);
        result.descriptor = -1;
        errno = error;
    }
    return result;
}

bool OSKPlainFile::isRefusedPlace(const QString &path)
{
    struct stat info
    {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return !S_ISREG(info.st_mode);
}

QString OSKPlainFile::refusalMessage(const QString &path)
{
    return QStringLiteral("Fichier refuse, un lien ou un fichier special occupe sa place : %1").arg(path);
}
