#pragma once

#include <QString>

// What counts as an application file on this desktop, and the name a schedule entry knows it by.
//
// An application file is one of:
//   - a desktop entry ("*.desktop") whose [Desktop Entry] group says Type=Application;
//   - a bundle folder named "*.app" or "*.APP" (exactly these two spellings);
//   - an executable regular file, symbolic links followed.
// Folders other than bundles, unreadable or non-application desktop entries and plain files are not.
//
// Its "Application name" is its file name without the last extension: "xterm.desktop" is "xterm",
// "Mail.app" is "Mail", "/usr/bin/xclock" is "xclock", "org.example.Viewer.desktop" is
// "org.example.Viewer".
class OSKApplicationFile
{
public:
    static bool isApplication(const QString &path);
    static QString applicationName(const QString &path);
};
