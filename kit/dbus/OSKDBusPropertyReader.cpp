#include "dbus/OSKDBusPropertyReader.h"

#include "dbus/OSKDBusPropertiesProxy.h"

OSKDBusPropertyReader::OSKDBusPropertyReader(const QDBusConnection &connection, const QString &service,
                                             const QString &path, int timeoutMs)
    : _connection(connection)
    , _service(service)
    , _path(path)
    , _timeoutMs(timeoutMs)
{}

std::optional<QVariant> OSKDBusPropertyReader::get(const QString &interface, const QString &name) const
{
    OSKDBusPropertiesProxy properties(_service, _path, _connection);
    properties.setTimeout(_timeoutMs);
    QDBusPendingReply<QDBusVariant> reply = properties.Get(interface, name);
    reply.waitForFinished();
    if (reply.isError()) {
        _lastError = reply.error();
        return std::nullopt;
    }
    return reply.value().variant();
}

std::optional<QVariantMap> OSKDBusPropertyReader::getAll(const QString &interface) const
{
    OSKDBusPropertiesProxy properties(_service, _path, _connection);
    properties.setTimeout(_timeoutMs);
    QDBusPendingReply<QVariantMap> reply = properties.GetAll(interface);
    reply.waitForFinished();
    if (reply.isError()) {
        _lastError = reply.error();
        return std::nullopt;
    }
    return reply.value();
}
