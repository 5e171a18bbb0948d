#pragma once

#include "foundation/OSKNotification.h"

#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QObject>
#include <QPointer>

#include <functional>

// Delivers the notifications that peers address to this process: observers register a method for an
// addressee tag and a name, and a post runs every matching observer at once on the posting thread.
class TLNotificationCenter
{
public:
    using Callback = std::function<void(const OSKNotification &)>;

    // The shared center, never destroyed. Separate instances serve tests.
    static TLNotificationCenter &defaultCenter();

    TLNotificationCenter();
    TLNotificationCenter(const TLNotificationCenter &) = delete;
    TLNotificationCenter &operator=(const TLNotificationCenter &) = delete;

    // `method` is a slot or Q_INVOKABLE of the observer taking `const OSKNotification &`, named bare
    // ("receivePrefs"), by signature or through SLOT(). Name and tag are required. Registering the same
    // observer again for the same name and tag replaces its method. Registrations are never removed,
    // but a destroyed observer is no longer called. False, with nothing registered, when the observer,
    // the name or the tag is missing or the observer has no such method.
    bool addObserver(QObject *observer, const char *method, const QString &name, const QString &object);
    // The same for code without such a method: `observer` stands for the callback (registering it
    // again replaces the callback) and ends it when destroyed.
    bool addObserver(QObject *observer, Callback callback, const QString &name, const QString &object);

    // Runs the observers of the notification's tag and name, in no defined order, and returns when the
    // last has returned. A notification without an object, or with a tag or name that nobody observes,
    // reaches nobody.
    void postNotification(const OSKNotification &notification);

private:
    struct Observer
    {
        QPointer<QObject> object;
        QMetaMethod method; // unused for a callback
        Callback callback;
    };
    using ObserverTable = QHash<QObject *, Observer>;

    bool insert(const QString &name, const QString &tag, QObject *observer, const Observer &entry);

    QMutex _lock;
    // Tag, then name, then the observers.
    QHash<QString, QHash<QString, ObserverTable>> _notificationObjects;
};
