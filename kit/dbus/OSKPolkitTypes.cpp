/*
 * Marshals polkit's subject and authorization result to and from D-Bus structures. It registers
 * them, together with the string details map, with QtDBus once per process.
 */
#include "dbus/OSKPolkitTypes.h"

#include <QDBusMetaType>

#include <mutex>

QDBusArgument &operator<<(QDBusArgument &argument, const OSKPolkitSubject &value)
{
    argument.beginStructure();
    argument << value.kind << value.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, OSKPolkitSubject &value)
{
    argument.beginStructure();
    argument >> value.kind >> value.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const OSKPolkitAuthorizationResult &value)
{
    argument.beginStructure();
    // Order follows "(bba{ss})": authorized, challenge, then details; the reading operator below
    // uses the same order.
    argument << value.isAuthorized << value.isChallenge << value.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, OSKPolkitAuthorizationResult &value)
{
    argument.beginStructure();
    argument >> value.isAuthorized >> value.isChallenge >> value.details;
    argument.endStructure();
    return argument;
}

void OSKRegisterPolkitTypes()
{
    static std::once_flag registered;
    // The details map is registered on its own as well, so it can be marshalled outside the result
    // structure.
    std::call_once(registered, [] {
        qDBusRegisterMetaType<OSKPolkitSubject>();
        qDBusRegisterMetaType<OSKPolkitDetails>();
        qDBusRegisterMetaType<OSKPolkitAuthorizationResult>();
    });
}
