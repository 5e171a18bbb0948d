#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

// A private dbus-daemon for one test, named by DBUS_SYSTEM_BUS_ADDRESS and/or DBUS_SESSION_BUS_ADDRESS
// while it lives, with python-dbusmock services started on it. Code under test that takes a
// QDBusConnection is given connection(); QDBusConnection::systemBus()/sessionBus() reach this bus only
// when their first use in the process comes after the bus was started.
class PrivateDBus
{
public:
    enum class Role { SystemBus, SessionBus, BothBuses };

    explicit PrivateDBus(Role role = Role::SystemBus);
    ~PrivateDBus();
    PrivateDBus(const PrivateDBus &) = delete;
    PrivateDBus &operator=(const PrivateDBus &) = delete;

    // Writes to `configPath` the configuration of a bus listening on `socketPath` that anyone may use and
    // that starts nothing: with no service files, a call to a name nobody owns yet fails instead of
    // starting the machine's program for it. False when the file could not be written whole.
    static bool writeConfiguration(const QString &configPath, const QString &socketPath);

    // The daemon runs and this test's own connection to it is up.
    bool isValid() const { return _connection.isConnected(); }
    QString address() const { return _address; }
    QDBusConnection connection() const { return _connection; }

    // Starts the dbusmock template `templateName` ("logind", "notification_daemon", "polkitd", ...) with
    // its parameters, and waits until it owns `busName`.
    bool startTemplate(const QString &templateName, const QString &busName,
                       const QJsonObject &parameters = QJsonObject());
    // Starts a bare mock that owns `busName` with one object; fill it through callMock
    // ("AddProperties", "AddMethod", ...).
    bool startMock(const QString &busName, const QString &objectPath, const QString &interface);

    // A method call on the bus, waited for (errors come back as error messages).
    QDBusMessage call(const QString &busName, const QString &objectPath, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}) const;
    // A call of the mock's control interface org.freedesktop.DBus.Mock on one of its objects.
    QDBusMessage callMock(const QString &busName, const QString &objectPath, const QString &method,
                          const QVariantList &arguments = {}) const;
    // Sets a property of a mock object through org.freedesktop.DBus.Properties.Set.
    bool setProperty(const QString &busName, const QString &objectPath, const QString &interface,
                     const QString &name, const QVariant &value) const;
    // What the mock owning `busName` logged of the calls it received.
    QByteArray mockLog(const QString &busName) const;

private:
    bool startDaemon();
    bool startMockProcess(const QString &busName, const QStringList &arguments);
    QString logPath(const QString &busName) const;
    void exportAddress(const char *variable);

    Role _role;
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QString _connectionName;
    QDBusConnection _connection;
    std::vector<std::unique_ptr<QProcess>> _mocks;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> _previousEnvironment;
};
