#pragma once

#include <QHash>
#include <QString>

class OSKBundle;
struct OSKClass;

// A plug-in as the daemon resolved it once, when it loaded it: its bundle's path, the bundle and its
// daemon-side class. Occurrences are made from it without opening the bundle again.
struct TLLoadedPlugIn
{
    QString path;
    OSKBundle *bundle = nullptr;
    const OSKClass *daemonClass = nullptr;

    // The bundle at the path and its daemon-side class, which is missing when the bundle has none.
    static TLLoadedPlugIn atPath(const QString &path);
};

// Plug-in identifier to the plug-in, for the plug-ins with a usable daemon side.
using TLPlugInTable = QHash<QString, TLLoadedPlugIn>;
