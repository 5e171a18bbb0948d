#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <tl/expected.hpp>

// Reads properties of one remote object through org.freedesktop.DBus.Properties, with a short time-out
// so that an absent or stuck service cannot hang the caller. Structured values come back as a
// QDBusArgument inside the variant (read them with qdbus_cast), which QtDBus's property accessors
// cannot do.
class OSKDBusPropertyReader
{
public:
    static constexpr int defaultTimeoutMs = 2000;

    OSKDBusPropertyReader(const QDBusConnection &connection, const QString &service, const QString &path,
                          int timeoutMs = defaultTimeoutMs);

    tl::expected<QVariant, QDBusError> get(const QString &interface, const QString &name) const;
    tl::expected<QVariantMap, QDBusError> getAll(const QString &interface) const;

private:
    QDBusConnection _connection;
    QString _service;
    QString _path;
    int _timeoutMs;
};
