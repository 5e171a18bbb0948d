/*
 * Marshals logind's structures to and from D-Bus arguments and registers them once with QtDBus.
 * Each operator pair writes and reads its fields in the same order inside one structure, and that
 * order must match the signature given in the header. OSKRegisterLogindTypes makes the structures
 * and their lists usable by proxies and by qdbus_cast.
 */
#include "dbus/OSKLogindTypes.h"

#include <QDBusMetaType>

#include <mutex>

QDBusArgument &operator<<(QDBusArgument &argument, const OSKDBusNamedPath &value)
{
    argument.beginStructure();
    argument << value.name << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, OSKDBusNamedPath &value)
{
    argument.beginStructure();
    argument >> value.name >> value.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const OSKDBusUserPath &value)
{
    argument.beginStructure();
    argument << value.uid << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, OSKDBusUserPath &value)
{
    argument.beginStructure();
    argument >> value.uid >> value.path;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const OSKLogindSessionEntry &value)
{
    argument.beginStructure();
    // Field order follows "(susso)": session id, uid, user name, seat id, path; swapping two
    // strings would still marshal but would mislabel them.
    argument << value.sessionId << value.uid << value.userName << value.seatId << value.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, OSKLogindSessionEntry &value)
{
    argument.beginStructure();
    argument >> value.sessionId >> value.uid >> value.userName >> value.seatId >> value.path;
    argument.endStructure();
    return argument;
}

void OSKRegisterLogindTypes()
{
    static std::once_flag registered;
    // call_once lets several threads call this at start-up while the registrations run only once.
    std::call_once(registered, [] {
        qDBusRegisterMetaType<OSKDBusNamedPath>();
        qDBusRegisterMetaType<OSKDBusNamedPathList>();
        qDBusRegisterMetaType<OSKDBusUserPath>();
        qDBusRegisterMetaType<OSKLogindSessionEntry>();
        qDBusRegisterMetaType<OSKLogindSessionList>();
    });
}
