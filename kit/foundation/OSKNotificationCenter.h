#pragma once

#include "foundation/OSKNotification.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The process's ordinary notification center: observers register a callback for a name (and optionally
// an object) and run synchronously on the posting thread. Used for process-local announcements such as
// the power manager's.
class OSKNotificationCenter
{
public:
    using Callback = std::function<void(const OSKNotification &)>;
    using Token = quint64;

    OSKNotificationCenter() = default;
    ~OSKNotificationCenter();
    OSKNotificationCenter(const OSKNotificationCenter &) = delete;
    OSKNotificationCenter &operator=(const OSKNotificationCenter &) = delete;

    static OSKNotificationCenter &defaultCenter();

    // An empty name matches every name; no object matches every object. `context` (when given) ends the
    // registration when it is destroyed, and the callback then never runs again.
    Token addObserver(const QString &name, const std::optional<QString> &object, Callback callback,
                      QObject *context = nullptr);
    // Once it returns, the callback is not called again from this thread, not even by a delivery that
    // is under way.
    void removeObserver(Token token);
    void postNotification(const OSKNotification &notification);
    void postNotificationName(const QString &name, const std::optional<QString> &object = std::nullopt,
                              const std::optional<QVariantMap> &userInfo = std::nullopt);

private:
    struct Registration
    {
        Token token;
        QString name;
        std::optional<QString> object;
        Callback callback;
        bool hasContext;
        QPointer<QObject> context;
        QMetaObject::Connection contextWatch;
        // Shared with the snapshots of deliveries under way, which skip a registration removed meanwhile.
        std::shared_ptr<std::atomic_bool> active;
    };

    QMutex _lock;
    std::vector<Registration> _registrations;
    Token _nextToken = 1;
};
