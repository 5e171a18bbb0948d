#include "foundation/OSKNotificationCenter.h"

OSKNotificationCenter::~OSKNotificationCenter()
{
    // A context that outlives the center must not reach back into it when it is destroyed.
    for (const Registration &r : _registrations)
        QObject::disconnect(r.contextWatch);
}

OSKNotificationCenter &OSKNotificationCenter::defaultCenter()
{
    // Never destroyed: observers' contexts may still be destroyed during the process's exit.
    static OSKNotificationCenter *center = new OSKNotificationCenter;
    return *center;
}

OSKNotificationCenter::Token OSKNotificationCenter::addObserver(const QString &name,
                                                                const std::optional<QString> &object,
                                                                Callback callback, QObject *context)
{
    QMutexLocker locker(&_lock);
    const Token token = _nextToken++;
    QMetaObject::Connection watch;
    if (context)
        watch = QObject::connect(context, &QObject::destroyed, [this, token] { removeObserver(token); });
    _registrations.push_back({token, name, object, std::move(callback), context != nullptr, context, watch,
                              std::make_shared<std::atomic_bool>(true)});
    return token;
}

void OSKNotificationCenter::removeObserver(Token token)
{
    // The callback is destroyed after the lock is released: what it captured may own a context whose
    // destruction comes back here.
    std::vector<Registration> removed;
    QMutexLocker locker(&_lock);
    for (auto it = _registrations.begin(); it != _registrations.end();) {
        if (it->token != token) {
            ++it;
            continue;
        }
        it->active->store(false);
        QObject::disconnect(it->contextWatch);
        removed.push_back(std::move(*it));
        it = _registrations.erase(it);
    }
    locker.unlock();
}

void OSKNotificationCenter::postNotification(const OSKNotification &notification)
{
    // Observers run outside the lock, on a snapshot, so that they may register, remove or post in turn.
    std::vector<Registration> matching;
    {
        QMutexLocker locker(&_lock);
        for (const Registration &r : _registrations) {
            if ((r.name.isEmpty() || r.name == notification.name()) &&
                (!r.object || r.object == notification.object()))
                matching.push_back(r);
        }
    }
    for (const Registration &r : matching) {
        // An earlier observer may have removed this one, or destroyed its owner, during this delivery.
        if (!r.active->load() || (r.hasContext && !r.context))
            continue;
        r.callback(notification);
    }
}

void OSKNotificationCenter::postNotificationName(const QString &name, const std::optional<QString> &object,
                                                 const std::optional<QVariantMap> &userInfo)
{
    postNotification(OSKNotification(name, object, userInfo));
}
