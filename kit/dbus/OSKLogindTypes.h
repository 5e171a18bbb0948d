#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>

// The structured values that logind's interfaces carry, for the generated proxies and for reading
// structured properties through org.freedesktop.DBus.Properties.Get.

// "(so)": a seat's or a session's id with its object path (a seat's ActiveSession, a session's Seat).
struct OSKDBusNamedPath
{
    QString name;
    QDBusObjectPath path;
};
using OSKDBusNamedPathList = QList<OSKDBusNamedPath>;

// "(uo)": a user id with the user's object path (a session's User).
struct OSKDBusUserPath
{
    uint uid = 0;
    QDBusObjectPath path;
};

// "(susso)": one row of the manager's ListSessions.
struct OSKLogindSessionEntry
{
    QString sessionId;
    uint uid = 0;
    QString userName;
    QString seatId;
    QDBusObjectPath path;
};
using OSKLogindSessionList = QList<OSKLogindSessionEntry>;

QDBusArgument &operator<<(QDBusArgument &argument, const OSKDBusNamedPath &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, OSKDBusNamedPath &value);
QDBusArgument &operator<<(QDBusArgument &argument, const OSKDBusUserPath &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, OSKDBusUserPath &value);
QDBusArgument &operator<<(QDBusArgument &argument, const OSKLogindSessionEntry &value);
const QDBusArgument &operator>>(const QDBusArgument &argument, OSKLogindSessionEntry &value);

// Makes the types above known to QtDBus; any proxy user calls it before its first call. Thread-safe.
void OSKRegisterLogindTypes();

Q_DECLARE_METATYPE(OSKDBusNamedPath)
Q_DECLARE_METATYPE(OSKDBusUserPath)
Q_DECLARE_METATYPE(OSKLogindSessionEntry)
