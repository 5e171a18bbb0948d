#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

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

    std::optional<QVariant> get(const QString &interface, const QString &name) const;
    std::optional<QVariantMap> getAll(const QString &interface) const;
    // The error of the last failed read, for diagnostics.
    QDBusError lastError() const { return _lastError; }

private:
    QDBusConnection _connection;
    QString _service;
    QString _path;
    int _timeoutMs;
    mutable QDBusError _lastError;
};
