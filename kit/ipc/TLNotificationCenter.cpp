#include "ipc/TLNotificationCenter.h"

#include <QList>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcNotifications, "tarnoly.ipc.notifications", QtWarningMsg)

namespace {

// Finds the observer's one-argument method for a bare name, a signature or a SLOT()/SIGNAL() text.
QMetaMethod notificationMethod(const QObject *observer, const char *method)
{
    QByteArray text(method);
    if (!text.isEmpty() && text.at(0) >= '0' && text.at(0) <= '9')
        text.remove(0, 1); // the code that SLOT() and SIGNAL() put before the signature
    if (!text.contains('('))
        text += "(OSKNotification)";
    const QMetaObject *metaObject = observer->metaObject();
    const int index =
        metaObject->indexOfMethod(QMetaObject::normalizedSignature(text.constData()).constData());
    if (index < 0)
        return {};
    const QMetaMethod found = metaObject->method(index);
    if (found.parameterCount() != 1 || found.parameterTypes().constFirst() != "OSKNotification")
        return {};
    return found;
}

} // namespace

TLNotificationCenter &TLNotificationCenter::defaultCenter()
{
    // Never destroyed: registrations last as long as the process, exit included.
    static TLNotificationCenter *center = new TLNotificationCenter;
    return *center;
}

TLNotificationCenter::TLNotificationCenter()
{
    qRegisterMetaType<OSKNotification>();
}

bool TLNotificationCenter::addObserver(QObject *observer, const char *method, const QString &name,
                                       const QString &object)
{
    if (!observer || !method)
        return false;
    const QMetaMethod found = notificationMethod(observer, method);
    if (!found.isValid()) {
        qCWarning(lcNotifications) << observer << "has no method" << method << "taking a notification";
        return false;
    }
    return insert(name, object, observer, {observer, found, {}});
}

bool TLNotificationCenter::addObserver(QObject *observer, Callback callback, const QString &name,
                                       const QString &object)
{
    if (!observer || !callback)
        return false;
    return insert(name, object, observer, {observer, {}, std::move(callback)});
}

bool TLNotificationCenter::insert(const QString &name, const QString &tag, QObject *observer,
                                  const Observer &entry)
{
    if (name.isEmpty() || tag.isEmpty()) {
        qCWarning(lcNotifications) << "refused an observer without a name or a tag:" << name << tag;
        return false;
    }
    QMutexLocker locker(&_lock);
    ObserverTable &table = _notificationObjects[tag][name];
    // Destroyed observers would only accumulate; a new object at a dead one's address replaces it.
    table.removeIf([](const ObserverTable::iterator &it) { return it->object.isNull(); });
    table.insert(observer, entry);
    return true;
}

void TLNotificationCenter::postNotification(const OSKNotification &notification)
{
    const std::optional<QString> tag = notification.object();
    if (!tag) {
        qCDebug(lcNotifications) << "dropped" << notification.name() << "without an object";
        return;
    }
    // Observers run on a snapshot, outside the lock, so that they may register observers or post.
    QList<Observer> observers;
    {
        QMutexLocker locker(&_lock);
        const auto names = _notificationObjects.constFind(*tag);
        if (names == _notificationObjects.cend())
            return;
        const auto table = names->constFind(notification.name());
        if (table == names->cend())
            return;
        observers = table->values();
    }
    for (const Observer &observer : std::as_const(observers)) {
        // Checked at each call: an earlier observer may have destroyed a later one.
        QObject *object = observer.object.data();
        if (!object)
            continue;
        if (observer.callback)
            observer.callback(notification);
        else if (!observer.method.invoke(object, Qt::DirectConnection, Q_ARG(OSKNotification, notification)))
            qCWarning(lcNotifications)
                << "could not call" << observer.method.methodSignature() << "of" << object;
    }
}
