/*
 * Finds and triggers an application's own quit action over the session D-Bus. ownedNames lists
 * each well-known name with the pid of its owner, which nameOwners and ownerOf use to answer which
 * processes own names. activate walks the names owned by one pid, derives each name's object path,
 * checks by introspection that org.freedesktop.Application is exported and, where org.gtk.Actions
 * is exported too, that it lists quit, and then calls ActivateAction. Every bus call blocks for up
 * to five seconds, so a name that never answers delays the caller.
 */
#include "system/backends/OSKSessionBusQuitAction.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantList>
#include <QVariantMap>

namespace {

const QString applicationInterface = QStringLiteral("org.freedesktop.Application");
const QString actionsInterface = QStringLiteral("org.gtk.Actions");

// The object path that the interface's convention derives from the bus name.
QString objectPathFor(const QString &busName)
{
    // The slash goes in front before any replacement, so "org.example.App-Two" gives
    // "/org.example.App-Two", then "/org/example/App-Two", then "/org/example/App_Two".
    QString path = QStringLiteral("/") + busName;
    path.replace(u'.', u'/');
    path.replace(u'-', u'_');
    return path;
}

bool introspectionHas(QDBusConnection &bus, const QString &name, const QString &path,
                      const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        name, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    // A failed or timed-out call gives an invalid reply, which counts as the interface being
    // absent.
    const QDBusReply<QString> reply = bus.call(call, QDBus::Block, 5000);
    // The name is matched with its surrounding double quotes, as it stands in an attribute value,
    // so a longer interface name that merely begins with it does not count.
    return reply.isValid() && reply.value().contains(QStringLiteral("\"%1\"").arg(interface));
}

bool listsQuit(QDBusConnection &bus, const QString &name, const QString &path)
{
    if (!introspectionHas(bus, name, path, actionsInterface))
        return true; // the action cannot be listed: the application's own answer decides
    QDBusMessage call = QDBusMessage::createMethodCall(name, path, actionsInterface, QStringLiteral("List"));
    const QDBusReply<QStringList> reply = bus.call(call, QDBus::Block, 5000);
    // The match is against whole list entries; an invalid reply or a list without "quit" makes
    // activate move on to the next name.
    return reply.isValid() && reply.value().contains(QStringLiteral("quit"));
}

// The well-known names of the bus with the pid of each owner, which the bus took from the kernel when
// the owner connected.
QList<QPair<QString, qint64>> ownedNames(QDBusConnection &bus)
{
    QList<QPair<QString, qint64>> result;
    // Without a connection the list is empty, so nameOwners gives an empty set and activate gives
    // false.
    if (!bus.isConnected() || !bus.interface())
        return result;
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return result;
    for (const QString &name : names.value()) {
        // Unique connection names and the bus's own names are skipped, leaving only names that
        // applications claimed.
        if (name.startsWith(u':') || name.startsWith(QLatin1String("org.freedesktop.DBus")))
            continue;
        // A name whose pid query fails is left out rather than listed without an owner.
        const QDBusReply<uint> owner = bus.interface()->servicePid(name);
        if (owner.isValid())
            result.append({name, qint64(owner.value())});
    }
    return result;
}

} // namespace

// A set, so a process that owns several names appears once.
QSet<qint64> OSKSessionBusQuitAction::nameOwners()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    QSet<qint64> owners;
    for (const auto &[name, owner] : ownedNames(bus))
        owners.insert(owner);
    return owners;
}

std::optional<qint64> OSKSessionBusQuitAction::ownerOf(const QString &name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Unique names and names without a dot are turned away before any bus call, since a well-known
    // name has at least two dot-separated elements.
    if (!bus.isConnected() || !bus.interface() || name.startsWith(u':') || !name.contains(u'.'))
        return std::nullopt;
    // An unregistered name, or a query that fails, yields no owner.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(name);
    if (!registered.isValid() || !registered.value())
        return std::nullopt;
    const QDBusReply<uint> owner = bus.interface()->servicePid(name);
    return owner.isValid() ? std::optional<qint64>(owner.value()) : std::nullopt;
}

bool OSKSessionBusQuitAction::activate(qint64 pid)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The names owned by the pid are tried in the bus's order, and the first one that answers
    // ActivateAction with a reply ends the search.
    for (const auto &[name, owner] : ownedNames(bus)) {
        if (owner != pid)
            continue;
        const QString path = objectPathFor(name);
        if (!introspectionHas(bus, name, path, applicationInterface) || !listsQuit(bus, name, path))
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(name, path, applicationInterface,
                                                           QStringLiteral("ActivateAction"));
        // The arguments follow ActivateAction's signature: the action name, its parameters (none
        // here) and the platform data (empty).
        call << QStringLiteral("quit") << QVariant::fromValue(QVariantList()) << QVariantMap();
        // An error reply or a timeout counts as a refusal, and the pid's other names are still
        // tried.
        if (bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // Also reached when the pid owns no well-known name at all.
    return false;
}
