/*
 * Finds the pane's bundle from the path of the loaded library that holds TLPaneBundle::bundle
 * itself, through dladdr, and falls back to an empty path or the bare key when that fails.
 */
#include "TLPaneBundle.h"

#include "foundation/OSKBundle.h"

#include <QFileInfo>

#include <dlfcn.h>

OSKBundle *TLPaneBundle::bundle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&TLPaneBundle::bundle), &info) == 0 || !info.dli_fname)
        return nullptr;
    return OSKBundle::bundleContainingCodeObject(
        QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath());
}

QString TLPaneBundle::builtInPlugInsPath()
{
    const OSKBundle *pane = bundle();
    return pane ? pane->contentsPath() + QLatin1String("/PlugIns") : QString();
}

QString TLPaneBundle::localized(const QString &key)
{
    const OSKBundle *pane = bundle();
    return pane ? pane->localizedString(key) : key;
}
