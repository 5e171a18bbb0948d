#pragma once

#include <QString>

// The running application as one of the user's login items: the XDG autostart entries of the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config of the real user, then "autostart").
//
// An item is a "*.desktop" file of that folder; the path it starts is its "X-Tarnoly-Path" key when it
// has one, else the program of its Exec line. The running application's path is its bundle's folder
// when it runs from a bundle, else its executable.
class OSKLoginItems
{
public:
    // Removes every item whose path has the running application's file name, wherever it lies, then,
    // when `enable` is set, writes the application's own item (atomically), launched hidden when `hide`
    // is set. Nothing happens when the autostart folder is absent: it is never created.
    static void setLoginItem(bool enable, bool hide);
    // Whether an item's path is exactly the running application's path.
    static bool isLoginItem();

    // The same for any application path, in any autostart folder: what the two above do.
    static void setLoginItem(const QString &folder, const QString &applicationPath, const QString &executable,
                             bool enable, bool hide);
    static bool isLoginItem(const QString &folder, const QString &applicationPath);
    static QString autostartFolder();
    static QString runningApplicationPath();
};
