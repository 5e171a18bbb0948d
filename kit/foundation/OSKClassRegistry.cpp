#include "foundation/OSKClassRegistry.h"

#include <QFileInfo>
#include <QMutex>

#include <deque>
#include <dlfcn.h>

namespace {

struct Registry
{
    QMutex lock;
    // A deque keeps references stable as code objects add classes, and classes are never removed since
    // code is never unloaded: callers may keep the pointers they are given.
    std::deque<OSKClass> classes;
};

Registry &registry()
{
    // Built on first use: code objects register during their static initialisation, in any order.
    static Registry instance;
    return instance;
}

QString codeObjectOf(const void *anchor)
{
    Dl_info info{};
    QString path;
    if (dladdr(anchor, &info) != 0 && info.dli_fname)
        path = QString::fromLocal8Bit(info.dli_fname);
    // The main program may be reported by the name it was started with; the kernel knows its real file.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

} // namespace

bool OSKClassRegistry::add(OSKClass description, const void *anchor)
{
    description.codeObjectPath = codeObjectOf(anchor);
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    r.classes.push_back(std::move(description));
    return true;
}

const OSKClass *OSKClassRegistry::find(const QString &name, const QStringList &codeObjectPaths)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    for (const OSKClass &c : std::as_const(r.classes)) {
        if (c.name == name && codeObjectPaths.contains(c.codeObjectPath))
            return &c;
    }
    return nullptr;
}

const OSKClass *OSKClassRegistry::findByType(std::type_index type)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    for (const OSKClass &c : std::as_const(r.classes)) {
        if (c.type == type)
            return &c;
    }
    return nullptr;
}

QList<OSKClass> OSKClassRegistry::classesOf(const QString &codeObjectPath)
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    QList<OSKClass> result;
    for (const OSKClass &c : std::as_const(r.classes)) {
        if (c.codeObjectPath == codeObjectPath)
            result.append(c);
    }
    return result;
}
