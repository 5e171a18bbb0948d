#pragma once

#include "system/backends/OSKAuthority.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusPendingReply>
#include <QObject>

#include "dbus/OSKPolkitTypes.h"

#include <memory>
#include <optional>

// The authorization as polkit gives it on the system bus. Without a bus, without polkit, or when the
// process cannot be identified, nobody is authorized.
class OSKPolkitAuthority : public OSKAuthority
{
public:
    // A check without interaction answers at once; the bound only keeps a stuck polkitd from freezing
    // the caller, which may be the daemon's main loop.
    static constexpr int defaultTimeoutMs = 10000;
    // A person typing a password takes longer than any bus call should; polkit's own agent gives up
    // after a few minutes.
    static constexpr int interactiveTimeoutMs = 300000;

    explicit OSKPolkitAuthority(const QDBusConnection &connection = QDBusConnection::systemBus(),
                                int timeoutMs = defaultTimeoutMs);

    bool isProcessAuthorized(qint64 pid, qint64 uid, const QString &action) override;
    bool authorizeProcess(qint64 pid, qint64 uid, const QString &action) override;
    // Needs a running event loop on the calling thread for the answer to come.
    void checkProcess(qint64 pid, qint64 uid, const QString &action, bool allowInteraction,
                      const std::function<void(bool)> &answer) override;

    // The start time (field 22) of a /proc/<pid>/stat line, in clock ticks since boot; nothing when the
    // line is malformed. polkit needs it to tell the process from a later one that got the same pid.
    static std::optional<quint64> startTimeFromStat(const QByteArray &stat);

private:
    bool check(qint64 pid, qint64 uid, const QString &action, uint flags, int timeoutMs);
    // The call for the process, sent; nothing when it cannot name the process or reach polkit.
    std::optional<QDBusPendingReply<OSKPolkitAuthorizationResult>>
    send(qint64 pid, qint64 uid, const QString &action, uint flags, int timeoutMs);

    QDBusConnection _connection;
    int _timeoutMs;
    // Parent of the checks still waiting for polkit: an answer that comes after this authority is gone
    // calls nobody back.
    std::unique_ptr<QObject> _pending = std::make_unique<QObject>();
};
