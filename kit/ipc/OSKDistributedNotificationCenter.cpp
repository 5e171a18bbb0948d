/*
 * Sends and receives notifications between processes as D-Bus signals on the session bus. A
 * notification goes out as one signal carrying its name, its object or an empty string, and its
 * user info as binary property-list bytes or an empty array. receive turns each incoming signal
 * back into a notification through decode and hands it to _observers, which runs the registered
 * callbacks. The bus match is added once, on the first successful addObserver, and is kept until
 * the center is destroyed.
 */
#include "ipc/OSKDistributedNotificationCenter.h"

#include "foundation/OSKPropertyList.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QThread>

// Only warnings and worse show by default; the debug messages in this file appear only when the
// category is enabled.
Q_LOGGING_CATEGORY(lcDistributed, "tarnoly.ipc.distributednotifications", QtWarningMsg)

namespace {

// Two strings and a byte array: the name, the object and the encoded user info, in that order.
const QString signature = QStringLiteral("ssay");

// Any process of the session may send this signal, so what arrives is checked before anyone sees it.
std::optional<OSKNotification> decode(const QDBusMessage &message)
{
    // The signature check guarantees three arguments of these types, so the at() calls below
    // always find them.
    if (message.signature() != signature)
        return std::nullopt;
    const QVariantList arguments = message.arguments();
    const QString name = arguments.at(0).toString();
    const QString object = arguments.at(1).toString();
    const QByteArray data = arguments.at(2).toByteArray();
    // A signal without a name is dropped; widePostNotification never sends one.
    if (name.isEmpty())
        return std::nullopt;
    std::optional<QVariantMap> userInfo;
    if (!data.isEmpty()) {
        const std::optional<QVariant> decoded = OSKPropertyList::fromData(data);
        // Non-empty bytes must decode to a dictionary; anything else drops the whole notification.
        if (!decoded || decoded->typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        userInfo = decoded->toMap();
    }
    // An empty object string reads as no object, so a notification posted with an empty object and
    // one posted with no object arrive alike.
    return OSKNotification(name, object.isEmpty() ? std::nullopt : std::optional<QString>(object), userInfo);
}

} // namespace

OSKDistributedNotificationCenter &OSKDistributedNotificationCenter::defaultCenter()
{
    // Never destroyed, and living on the main thread whoever asks first, so that a worker thread that
    // ends does not take the deliveries with it.
    static OSKDistributedNotificationCenter *center = [] {
        auto *made = new OSKDistributedNotificationCenter(QDBusConnection::sessionBus());
        // Without an application instance, the center stays on the thread that asked first.
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *center;
}

OSKDistributedNotificationCenter::OSKDistributedNotificationCenter(const QDBusConnection &connection,
                                                                   QObject *parent)
    : QObject(parent)
    , _connection(connection)
{}

OSKDistributedNotificationCenter::~OSKDistributedNotificationCenter()
{
    // Only a center that added its match removes it.
    if (_listening)
        _connection.disconnect(QString(), objectPath, interfaceName, signalName, this,
                               SLOT(receive(QDBusMessage)));
}

bool OSKDistributedNotificationCenter::widePostNotification(const OSKNotification &notification)
{
    if (!_connection.isConnected()) {
        qCDebug(lcDistributed) << "no session bus to post" << notification.name();
        return false;
    }
    // An empty name is refused, matching decode, which drops nameless signals.
    if (notification.name().isEmpty())
        return false;
    QByteArray userInfo;
    if (const std::optional<QVariantMap> values = notification.userInfo()) {
        userInfo = OSKPropertyList::toData(*values, OSKPropertyList::Format::Binary);
        // An empty result is taken as user info the encoder could not write, and nothing is sent.
        if (userInfo.isEmpty()) {
            qCWarning(lcDistributed) << "the user info of" << notification.name()
                                     << "is no property list, not posted";
            return false;
        }
    }
    QDBusMessage message = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    // Appended in the order of the signature that decode checks.
    message << notification.name() << notification.object().value_or(QString()) << userInfo;
    if (!_connection.send(message)) {
        qCDebug(lcDistributed) << "could not post" << notification.name()
                               << _connection.lastError().message();
        return false;
    }
    return true;
}

bool OSKDistributedNotificationCenter::widePostNotificationName(const QString &name,
                                                                const std::optional<QString> &object,
                                                                const std::optional<QVariantMap> &userInfo)
{
    return widePostNotification(OSKNotification(name, object, userInfo));
}

std::optional<OSKDistributedNotificationCenter::Token>
OSKDistributedNotificationCenter::addObserver(const QString &name, Callback callback,
                                              const std::optional<QString> &object, QObject *context)
{
    // listen runs before the observer is stored, so no observer is kept without a match rule; if
    // listening fails, nothing is registered and no token is returned.
    if (!callback || !listen())
        return std::nullopt;
    return _observers.addObserver(name, object, std::move(callback), context);
}

void OSKDistributedNotificationCenter::removeObserver(Token token)
{
    // The bus match stays even when no observer remains.
    _observers.removeObserver(token);
}

bool OSKDistributedNotificationCenter::listen()
{
    // One match rule for the whole center; observers are told apart here, not by the bus.
    QMutexLocker locker(&_listenLock);
    // The lock makes concurrent first calls add the rule only once. On failure _listening stays
    // false, so the next addObserver tries again.
    if (_listening)
        return true;
    _listening = _connection.connect(QString(), objectPath, interfaceName, signalName, this,
                                     SLOT(receive(QDBusMessage)));
    if (!_listening)
        qCDebug(lcDistributed) << "cannot listen on the session bus:" << _connection.lastError().message();
    return _listening;
}

void OSKDistributedNotificationCenter::receive(const QDBusMessage &message)
{
    // Malformed signals are logged only at debug level and never reach observers.
    const std::optional<OSKNotification> notification = decode(message);
    if (!notification) {
        qCDebug(lcDistributed) << "ignored a malformed notification from" << message.service();
        return;
    }
    _observers.postNotification(*notification);
}
