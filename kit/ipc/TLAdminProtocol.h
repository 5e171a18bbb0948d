#pragma once

#include <QString>

// The administration operations that the daemon's published object answers besides `pong` and
// `communicationCenter`, as peers name them on the wire.
class TLAdminProtocol
{
public:
    static inline const QString versionOperation = QStringLiteral("version");
    static inline const QString scheduleArrayOperation = QStringLiteral("scheduleArray");
    static inline const QString setScheduleArrayOperation = QStringLiteral("setScheduleArray:");
    static inline const QString reloadScheduleArrayOperation = QStringLiteral("reloadScheduleArray");
    static inline const QString availablePlugInsOperation = QStringLiteral("availablePlugIns");
    static inline const QString getPlugInOperation = QStringLiteral("getPlugInWithIdentifier:");
    static inline const QString uninstallOperation = QStringLiteral("uninstall");
};
