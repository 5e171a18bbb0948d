/*
 * Shows user notifications through a desktop notification server and tracks those it has
 * delivered, pairing each with the server's id. Delivery and removal run on the centre's own
 * thread, and a caller on another thread waits until they finish. The delivered list is guarded by
 * a mutex, so it can be read from any thread. The server's action and close signals are matched
 * back through that list to the delegate, or remove the entry.
 */
#include "plugins/OSKUserNotificationCenter.h"

#include "plugins/OSKFreedesktopNotificationServer.h"
#include "plugins/OSKUserNotificationCenterDelegate.h"
#include "system/OSKLog.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcUserNotifications, "tarnoly.plugins.notifications")

OSKUserNotificationCenter &OSKUserNotificationCenter::defaultUserNotificationCenter()
{
    // Built on first use and never deleted.
    static OSKUserNotificationCenter *centre = [] {
        auto *made = new OSKUserNotificationCenter(std::make_unique<OSKFreedesktopNotificationServer>());
        // Agents first ask from a worker thread that soon ends; the server's signals need a lasting loop.
        if (QCoreApplication *app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *centre;
}

OSKUserNotificationCenter::OSKUserNotificationCenter(std::unique_ptr<OSKDesktopNotificationServer> server,
                                                     QObject *parent)
    : QObject(parent)
    , _server(std::move(server))
{
    // Parented so that it follows the centre to its thread; the unique_ptr keeps the ownership.
    _server->setParent(this);
    // The slots run on the centre's thread, where the server, as its child, also lives.
    connect(_server.get(), &OSKDesktopNotificationServer::actionInvoked, this,
            &OSKUserNotificationCenter::serverInvokedAction);
    connect(_server.get(), &OSKDesktopNotificationServer::notificationClosed, this,
            &OSKUserNotificationCenter::serverClosedNotification);
}

OSKUserNotificationCenter::~OSKUserNotificationCenter()
{
    // Detached so that only the unique_ptr deletes the server, not the QObject base as one of its
    // children.
    _server->setParent(nullptr);
}

void OSKUserNotificationCenter::setDelegate(OSKUserNotificationCenterDelegate *delegate)
{
    // Atomic so that deliveries and signal handlers read the delegate without the lock; the centre
    // does not own it.
    _delegate.store(delegate);
}

template<typename Work> void OSKUserNotificationCenter::onCentreThread(Work work)
{
    // A call from another thread returns only once the centre's thread has run the work in its
    // event loop, so that loop must be running.
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, work, Qt::BlockingQueuedConnection);
}

bool OSKUserNotificationCenter::deliverNotification(const OSKUserNotification &notification)
{
    // Capturing by reference works because onCentreThread returns only after the work has run.
    bool shown = false;
    onCentreThread([&] { shown = deliverHere(notification); });
    return shown;
}

void OSKUserNotificationCenter::removeDeliveredNotification(const OSKUserNotification &notification)
{
    onCentreThread([&] { removeHere(notification); });
}

QList<OSKUserNotification> OSKUserNotificationCenter::deliveredNotifications() const
{
    // Copies taken under the lock, in the order the entries were added.
    QMutexLocker locker(&_lock);
    QList<OSKUserNotification> notifications;
    for (const Delivered &delivered : _delivered)
        notifications.append(delivered.notification);
    return notifications;
}

bool OSKUserNotificationCenter::deliverHere(const OSKUserNotification &notification)
{
    OSKUserNotificationCenterDelegate *delegate = _delegate.load();
    // A veto from the delegate sends nothing and records nothing.
    if (delegate && !delegate->userNotificationCenterShouldPresentNotification(*this, notification)) {
        qCDebug(lcUserNotifications) << "the delegate keeps" << notification.identifier().value_or(QString())
                                     << "from being shown";
        return false;
    }

    OSKDesktopNotificationRequest request;
    request.applicationName = notification.applicationName().isEmpty() ? QCoreApplication::applicationName()
                                                                       : notification.applicationName();
    request.icon = notification.icon();
    request.summary = notification.title();
    request.body = notification.informativeText();
    // A warning must not expire unseen; a confirmation may.
    request.critical = !notification.isTransient();
    {
        QMutexLocker locker(&_lock);
        // A notification equal to one already shown replaces that one's server id; with no match
        // replacesId stays 0 and a new notification appears. At most one entry can match, because
        // each delivery drops earlier equal entries.
        for (const Delivered &delivered : std::as_const(_delivered)) {
            if (delivered.notification.isEqualToUserNotification(notification))
                request.replacesId = delivered.serverId;
        }
    }
    // A server without actions would show the button's key as text, or refuse; the notification then
    // goes without its button.
    if (!notification.actionButtonTitle().isEmpty()) {
        // A failed capabilities query counts as no support for actions.
        const tl::expected<QStringList, QString> capabilities = _server->capabilities();
        if (capabilities && capabilities->contains(OSKDesktopNotificationServer::actionsCapability))
            request.actions = QStringList{actionKey, notification.actionButtonTitle()};
    }

    const tl::expected<uint, QString> id = _server->notify(request);
    // A refused notify is logged and leaves the delivered list unchanged.
    if (!id) {
        OSKLog("Cannot deliver the user notification %@: %@", notification.identifier().value_or(QString()),
               id.error());
        return false;
    }
    {
        QMutexLocker locker(&_lock);
        // Drops the entry this delivery replaced and any stale entry whose server id was reused.
        // For example, if "update" shown as id 7 is delivered again and the server answers 7, the
        // old entry for 7 goes and the new one is appended.
        _delivered.removeIf([&](const Delivered &delivered) {
            return delivered.serverId == *id ||
                   delivered.notification.isEqualToUserNotification(notification);
        });
        _delivered.append(Delivered{*id, notification});
    }
    // The delegate hears of the delivery after the lock is released, so it may call back into the
    // centre.
    if (delegate)
        delegate->userNotificationCenterDidDeliverNotification(*this, notification);
    return true;
}

void OSKUserNotificationCenter::removeHere(const OSKUserNotification &notification)
{
    // Ids are collected under the lock and closed after it is released, since each close waits on
    // the server.
    QList<uint> ids;
    {
        QMutexLocker locker(&_lock);
        for (const Delivered &delivered : std::as_const(_delivered)) {
            if (delivered.notification.isEqualToUserNotification(notification))
                ids.append(delivered.serverId);
        }
        // Entries are dropped before the server answers; a failed close is only logged.
        _delivered.removeIf([&](const Delivered &delivered) {
            return delivered.notification.isEqualToUserNotification(notification);
        });
    }
    for (uint id : std::as_const(ids)) {
        if (const tl::expected<void, QString> closed = _server->closeNotification(id); !closed)
            qCWarning(lcUserNotifications) << "cannot withdraw notification" << id << ":" << closed.error();
    }
}

std::optional<OSKUserNotificationCenter::Delivered>
OSKUserNotificationCenter::deliveredWithServerId(uint id) const
{
    QMutexLocker locker(&_lock);
    for (const Delivered &delivered : _delivered) {
        // A copy is returned so that the caller can use it after the lock is released.
        if (delivered.serverId == id)
            return delivered;
    }
    return std::nullopt;
}

void OSKUserNotificationCenter::serverInvokedAction(uint id, const QString &)
{
    // The server announces every client's notifications to everyone on the bus: only ours count.
    const std::optional<Delivered> delivered = deliveredWithServerId(id);
    if (!delivered)
        return;
    // Without a delegate the activation is dropped.
    if (OSKUserNotificationCenterDelegate *delegate = _delegate.load())
        delegate->userNotificationCenterDidActivateNotification(*this, delivered->notification);
}

void OSKUserNotificationCenter::serverClosedNotification(uint id, uint)
{
    // Whatever the reason, a closed notification no longer counts as delivered; an id that the
    // centre never recorded removes nothing.
    QMutexLocker locker(&_lock);
    _delivered.removeIf([&](const Delivered &delivered) { return delivered.serverId == id; });
}
