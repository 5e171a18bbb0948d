/*
 * Wraps Properties.Get and GetAll in blocking calls. Each call builds a fresh proxy bound to the
 * stored connection, service and path, applies the stored time-out, waits for the reply, and
 * returns either the value or the D-Bus error.
 */
#include "dbus/OSKDBusPropertyReader.h"

#include "dbus/OSKDBusPropertiesProxy.h"

OSKDBusPropertyReader::OSKDBusPropertyReader(const QDBusConnection &connection, const QString &service,
                                             const QString &path, int timeoutMs)
    : _connection(connection)
    , _service(service)
    , _path(path)
    , _timeoutMs(timeoutMs)
{}

tl::expected<QVariant, QDBusError> OSKDBusPropertyReader::get(const QString &interface,
                                                              const QString &name) const
{
    OSKDBusPropertiesProxy properties(_service, _path, _connection);
    properties.setTimeout(_timeoutMs);
    QDBusPendingReply<QDBusVariant> reply = properties.Get(interface, name);
    // Blocks the calling thread until the reply arrives or the time-out set above runs out; a
    // time-out arrives as an error reply.
    reply.waitForFinished();
    if (reply.isError())
        return tl::unexpected(reply.error());
    return reply.value().variant();
}

tl::expected<QVariantMap, QDBusError> OSKDBusPropertyReader::getAll(const QString &interface) const
{
    OSKDBusPropertiesProxy properties(_service, _path, _connection);
    properties.setTimeout(_timeoutMs);
    QDBusPendingReply<QVariantMap> reply = properties.GetAll(interface);
    reply.waitForFinished();
    if (reply.isError())
        return tl::unexpected(reply.error());
    return reply.value();
}
