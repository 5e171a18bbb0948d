/*
 * Asks polkit's CheckAuthorization over the system bus whether a process, identified by its pid,
 * start time and uid, may perform an action. send() validates the subject, reads the start time
 * from the process table and issues the call. check() blocks on the reply, while checkProcess()
 * hands the answer to a callback once a watcher parented to _pending sees the reply. Every failure
 * along the way, from an unusable pid to an error reply, answers false.
 */
#include "system/backends/OSKPolkitAuthority.h"

#include "dbus/OSKPolkitAuthorityProxy.h"
#include "foundation/OSKPaths.h"

#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <limits>

Q_LOGGING_CATEGORY(lcPolkit, "tarnoly.system.polkit", QtWarningMsg)

namespace {

const QString polkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString authorityPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
// Flags 0: no authentication dialog; a check that would need one answers "not authorized".
constexpr uint noInteraction = 0;
// AllowUserInteraction: polkit has the session's authentication agent ask for the password.
constexpr uint allowUserInteraction = 1;
// Fields after the command name start with the third, the state; the start time is the 22nd.
constexpr qsizetype startTimeIndexAfterCommand = 22 - 3;

std::optional<quint64> startTimeOfProcess(qint64 pid)
{
    // For pid 1234 this opens the processTable's "1234/stat". A process that has already exited
    // cannot be opened and has no start time.
    QFile stat(OSKPaths::processTable + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    return OSKPolkitAuthority::startTimeFromStat(stat.readAll());
}

} // namespace

OSKPolkitAuthority::OSKPolkitAuthority(const QDBusConnection &connection, int timeoutMs)
    : _connection(connection)
    , _timeoutMs(timeoutMs)
{}

std::optional<quint64> OSKPolkitAuthority::startTimeFromStat(const QByteArray &stat)
{
    // The command name is free text in parentheses and may itself hold blanks and parentheses; the
    // kernel writes nothing after it that contains a ')'.
    const qsizetype commandEnd = stat.lastIndexOf(')');
    if (commandEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(commandEnd + 1).simplified().split(' ');
    // A truncated record with 19 or fewer fields after the name has no start time.
    if (fields.size() <= startTimeIndexAfterCommand)
        return std::nullopt;
    bool ok = false;
    const quint64 startTime = fields.at(startTimeIndexAfterCommand).toULongLong(&ok);
    // A non-numeric field gives nothing rather than 0.
    return ok ? std::optional<quint64>(startTime) : std::nullopt;
}

bool OSKPolkitAuthority::isProcessAuthorized(qint64 pid, qint64 uid, const QString &action)
{
    return check(pid, uid, action, noInteraction, _timeoutMs);
}

bool OSKPolkitAuthority::authorizeProcess(qint64 pid, qint64 uid, const QString &action)
{
    // Interactive checks get at least interactiveTimeoutMs, because the reply comes only after the
    // user has answered the password dialog.
    return check(pid, uid, action, allowUserInteraction, std::max(_timeoutMs, interactiveTimeoutMs));
}

bool OSKPolkitAuthority::check(qint64 pid, qint64 uid, const QString &action, uint flags, int timeoutMs)
{
    std::optional<QDBusPendingReply<OSKPolkitAuthorizationResult>> reply =
        send(pid, uid, action, flags, timeoutMs);
    if (!reply)
        return false;
    reply->waitForFinished();
    if (reply->isError()) {
        qCDebug(lcPolkit) << "no answer from polkit:" << reply->error().message();
        return false;
    }
    return reply->value().isAuthorized;
}

void OSKPolkitAuthority::checkProcess(qint64 pid, qint64 uid, const QString &action, bool allowInteraction,
                                      const std::function<void(bool)> &answer)
{
    const uint flags = allowInteraction ? allowUserInteraction : noInteraction;
    const int timeoutMs = allowInteraction ? std::max(_timeoutMs, interactiveTimeoutMs) : _timeoutMs;
    std::optional<QDBusPendingReply<OSKPolkitAuthorizationResult>> reply =
        send(pid, uid, action, flags, timeoutMs);
    if (!reply) {
        answer(false);
        return;
    }
    // Parented to _pending, so the watcher and its callback are destroyed along with that object.
    // The lambda captures answer by value because the caller's reference may be gone when the
    // reply arrives.
    auto *watcher = new QDBusPendingCallWatcher(*reply, _pending.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer](QDBusPendingCallWatcher *finished) {
                         // The reply is copied out first. deleteLater only schedules deletion for
                         // when control returns to the event loop, so the watcher stays usable for
                         // the rest of this slot.
                         const QDBusPendingReply<OSKPolkitAuthorizationResult> result = *finished;
                         finished->deleteLater();
                         if (result.isError()) {
                             qCDebug(lcPolkit) << "no answer from polkit:" << result.error().message();
                             answer(false);
                             return;
                         }
                         answer(result.value().isAuthorized);
                     });
}

std::optional<QDBusPendingReply<OSKPolkitAuthorizationResult>>
OSKPolkitAuthority::send(qint64 pid, qint64 uid, const QString &action, uint flags, int timeoutMs)
{
    // polkit carries the pid as "u" and the uid as "i": anything outside cannot name a real subject.
    if (pid <= 0 || pid > std::numeric_limits<quint32>::max() || uid < 0 ||
        uid > std::numeric_limits<qint32>::max()) {
        qCDebug(lcPolkit) << "no subject for pid" << pid << "uid" << uid;
        return std::nullopt;
    }
    // The start time lets polkit tell this process apart from a later one that reuses its pid.
    const std::optional<quint64> startTime = startTimeOfProcess(pid);
    if (!startTime) {
        qCDebug(lcPolkit) << "no start time for pid" << pid;
        return std::nullopt;
    }
    if (!_connection.isConnected()) {
        qCDebug(lcPolkit) << "no system bus:" << _connection.lastError().message();
        return std::nullopt;
    }

    OSKRegisterPolkitTypes();
    OSKPolkitAuthorityProxy authority(polkitService, authorityPath, _connection);
    // The timeout applies to this call only; the caller's timeoutMs decides how long the pending
    // reply may wait.
    authority.setTimeout(timeoutMs);
    const OSKPolkitSubject subject{QStringLiteral("unix-process"),
                                   {{QStringLiteral("pid"), QVariant::fromValue(quint32(pid))},
                                    {QStringLiteral("start-time"), QVariant::fromValue(*startTime)},
                                    {QStringLiteral("uid"), QVariant::fromValue(qint32(uid))}}};
    // No details and no cancellation id are sent. The reply is returned without waiting, so the
    // caller decides whether to block on it or watch it.
    return authority.CheckAuthorization(subject, action, OSKPolkitDetails(), flags, QString());
}
