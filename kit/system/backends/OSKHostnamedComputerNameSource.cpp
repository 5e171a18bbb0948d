/*
 * Reads the computer's name from hostnamed over D-Bus with one GetAll of its properties per call,
 * caching nothing. It prefers the pretty host name and falls back to the plain host name.
 */
#include "system/backends/OSKHostnamedComputerNameSource.h"

#include "dbus/OSKDBusPropertyReader.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcHostnamed, "tarnoly.system.hostnamed", QtWarningMsg)

namespace {

const QString hostnamedService = QStringLiteral("org.freedesktop.hostname1");
const QString hostnamedPath = QStringLiteral("/org/freedesktop/hostname1");
const QString hostnamedInterface = QStringLiteral("org.freedesktop.hostname1");

} // namespace

OSKHostnamedComputerNameSource::OSKHostnamedComputerNameSource(const QDBusConnection &connection)
    : _connection(connection)
{}

std::optional<QString> OSKHostnamedComputerNameSource::computerName() const
{
    // A disconnected bus answers nothing at once instead of making a call that could only fail.
    if (!_connection.isConnected())
        return std::nullopt;
    const OSKDBusPropertyReader hostnamed(_connection, hostnamedService, hostnamedPath);
    const tl::expected<QVariantMap, QDBusError> names = hostnamed.getAll(hostnamedInterface);
    if (!names) {
        qCDebug(lcHostnamed) << "no host names:" << names.error().message();
        return std::nullopt;
    }
    // Order matters: a pretty name such as "Den PC" wins over the host name. A value that is
    // missing or blank after trimming is skipped, so a pretty name of "  " falls through to
    // Hostname.
    for (const QLatin1String key : {QLatin1String("PrettyHostname"), QLatin1String("Hostname")}) {
        const QString name = names->value(key).toString().trimmed();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}
