/*
 * Publishes this process's object under a name and folder chosen from its process name, keeps that
 * publication alive, and reaches the daemon, agent and pane of a user through short-lived client
 * connections. Publishing is driven by two single-shot timers: `_publishTimer` runs
 * createServerConnection, and `_selfCheckTimer` runs checkServerConnection, which pings the
 * process's own name and schedules the next check or a republish. Outgoing pings and posts take a
 * per-peer lock that one thread holds at a time. Incoming notifications arrive on `servedTarget`,
 * pass authorize() and then invoke(), and are posted to the default notification center on the
 * main thread.
 */
#include "ipc/TLCommunicationCenter.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKServerConnection.h"
#include "ipc/OSKUnixSocketPort.h"
#include "ipc/TLCommunicationProtocol.h"
#include "ipc/TLNotificationCenter.h"
#include "system/OSKLog.h"
#include "system/OSKProcessInfo.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCenter, "tarnoly.ipc.center")

namespace {

// Process names decide both the published name and the folder: a process whose name contains the
// daemon's publishes as the daemon, and the agent and pane publish as "<name>.<uid>".
const QString daemonProcessName = QStringLiteral("tarnolyd");
const QString agentProcessName = QStringLiteral("Tarnoly Agent");
const QString prefPaneProcessName = QStringLiteral("Tarnoly");

// Keys of the wire form of a notification: Name is required, and Object and UserInfo appear only
// when set.
const QString nameKey = QStringLiteral("Name");
const QString objectKey = QStringLiteral("Object");
const QString userInfoKey = QStringLiteral("UserInfo");

// Runs `work` on the main thread and waits for it; at once when already there.
template<typename Work> void onMainThreadWaiting(Work work)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Running inline on the main thread matters: a blocking queued call from the main thread to
    // itself would wait forever.
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace

TLCommunicationCenter &TLCommunicationCenter::sharedInstance()
{
    // Created on the first call and not deleted here; the function-local static makes that first
    // construction thread-safe.
    static TLCommunicationCenter *center = new TLCommunicationCenter;
    return *center;
}

TLCommunicationCenter::TLCommunicationCenter()
    : _selfCheckTimer(new QTimer(this))
    , _publishTimer(new QTimer(this))
{
    // Both timers are single-shot, so each handler decides when it runs next and at most one
    // pending run of each exists.
    _selfCheckTimer->setSingleShot(true);
    _publishTimer->setSingleShot(true);
    connect(_selfCheckTimer, &QTimer::timeout, this, &TLCommunicationCenter::checkServerConnection);
    connect(_publishTimer, &QTimer::timeout, this, &TLCommunicationCenter::createServerConnection);
    // Lives on the main thread: its timers and server connection are serviced by the main loop.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
}

TLCommunicationCenter::~TLCommunicationCenter()
{
    // Invalidates the connection before the timers and the port, members of this object, are
    // destroyed.
    if (_connection)
        _connection->invalidate();
    std::fprintf(stderr, "%s\n", "-[TLCommunicationCenter dealloc]");
}

void TLCommunicationCenter::setObserver(QObject *observer)
{
    _observer = observer;
}

void TLCommunicationCenter::setNotificationFilter(NotificationFilter filter)
{
    _filter = std::move(filter);
}

void TLCommunicationCenter::setNotificationAuthorizer(NotificationAuthorizer authorizer)
{
    _authorizer = std::move(authorizer);
}

TLCommunicationProtocol *TLCommunicationCenter::publishedObject() const
{
    // Only an observer that implements TLCommunicationProtocol is published; with any other
    // observer, createServerConnection does nothing.
    return dynamic_cast<TLCommunicationProtocol *>(_observer.data());
}

bool TLCommunicationCenter::isPublished() const
{
    return _connection && _connection->isValid();
}

QString TLCommunicationCenter::portName() const
{
    // For example, an agent running as uid 501 gets "Tarnoly Agent.501", the same name
    // agentNameOfUser(501) makes, so peers find it.
    const QString process = OSKProcessInfo::processName();
    if (process.contains(daemonProcessName))
        return daemonName();
    return QStringLiteral("%1.%2").arg(process).arg(int(geteuid()));
}

QString TLCommunicationCenter::daemonName()
{
    return daemonProcessName;
}

QString TLCommunicationCenter::agentNameOfUser(uint uid)
{
    return QStringLiteral("%1.%2").arg(agentProcessName).arg(int(uid));
}

QString TLCommunicationCenter::prefPaneNameOfUser(uint uid)
{
    return QStringLiteral("%1.%2").arg(prefPaneProcessName).arg(int(uid));
}

QString TLCommunicationCenter::publishingFolder() const
{
    // The agent and pane publish in the user's folder even as root, where ownFolder() would give
    // the system folder.
    const QString process = OSKProcessInfo::processName();
    // Peers look for a user's agent and pane in that user's folder, root's included.
    if (process == agentProcessName)
        return peerFolder(Peer::Agent, geteuid());
    if (process == prefPaneProcessName)
        return peerFolder(Peer::PrefPane, geteuid());
    return portName() == daemonName() ? OSKUnixSocketPort::systemFolder() : OSKUnixSocketPort::ownFolder();
}

QString TLCommunicationCenter::peerFolder(Peer peer, uint uid)
{
    // The daemon's folder does not depend on `uid`.
    return peer == Peer::Daemon ? OSKUnixSocketPort::systemFolder() : OSKUnixSocketPort::userFolder(uid);
}

QString TLCommunicationCenter::daemonSocketPath()
{
    return OSKUnixSocketPort::socketPath(peerFolder(Peer::Daemon, 0), daemonName());
}

QString TLCommunicationCenter::agentSocketPathOfUser(uint uid)
{
    return OSKUnixSocketPort::socketPath(peerFolder(Peer::Agent, uid), agentNameOfUser(uid));
}

QString TLCommunicationCenter::prefPaneSocketPathOfUser(uint uid)
{
    return OSKUnixSocketPort::socketPath(peerFolder(Peer::PrefPane, uid), prefPaneNameOfUser(uid));
}

// Publishing -----------------------------------------------------------------------------------------

void TLCommunicationCenter::createServerConnection()
{
    TLCommunicationProtocol *published = publishedObject();
    if (!published)
        return;
    // The old conversation serves the old port: both go before a new port takes the name.
    _connection.reset();
    _socketPort = OSKUnixSocketPort::serverWithName(publishingFolder(), portName());
    // A failed publication stops the self-check and retries after publishRetryMs; the port logs
    // each refusal reason only once.
    if (!_socketPort) {
        _selfCheckTimer->stop();
        _publishTimer->start(publishRetryMs);
        return;
    }
    _publishTimer->stop();
    _connection = std::make_unique<OSKServerConnection>(*_socketPort);
    _connection->setRootObject(published);
    // The published object answers on the root target, and this center itself answers
    // postNotification on `servedTarget`.
    _connection->registerObject(servedTarget, this);
    // Queued, so connectionHasDied, which destroys the connection, never runs inside the
    // connection's own emit.
    connect(_connection.get(), &OSKServerConnection::died, this, &TLCommunicationCenter::connectionHasDied,
            Qt::QueuedConnection);
    _selfCheckTimer->start(selfCheckIntervalMs);
}

void TLCommunicationCenter::checkServerConnection()
{
    // The self-check reaches this process's own name through a client connection, just as a peer
    // would. A ping that cannot take the peer lock within lockWaitMs also reads as not alive.
    const QString process = OSKProcessInfo::processName();
    const uint euid = geteuid();
    bool alive = false;
    if (process == agentProcessName)
        alive = pingAgentOfUser(euid);
    else if (process == prefPaneProcessName)
        alive = pingPrefPaneOfUser(euid);
    else
        alive = pingDaemon();
    // The ping waits in a nested loop, where a publication may have come first and set the next steps.
    if (_selfCheckTimer->isActive() || _publishTimer->isActive())
        return;
    // Alive: check again after selfCheckIntervalMs; otherwise republish after republishDelayMs.
    if (alive)
        _selfCheckTimer->start(selfCheckIntervalMs);
    else
        _publishTimer->start(republishDelayMs);
}

void TLCommunicationCenter::connectionHasDied()
{
    // The signal is queued: it may come from a connection already replaced, which a live one is not.
    if (!_connection || _connection->isValid())
        return;
    // Disconnects before invalidating, so the center hears nothing more from it; the port goes
    // only after the connection that uses it.
    OSKLog("%s", "-[TLCommunicationCenter connectionHasDied:]");
    _connection->disconnect(this);
    _connection->invalidate();
    _connection.reset();
    _socketPort.reset();
    _selfCheckTimer->stop();
    // A zero delay republishes on the next turn of the main loop.
    _publishTimer->start(0);
}

// Reaching peers -------------------------------------------------------------------------------------

std::optional<TLRemoteObject> TLCommunicationCenter::connectTo(Peer peer, uint uid, Interaction interaction)
{
    QString name;
    // The uid the server must run as: 0 for the daemon, and the named user for an agent or a pane.
    qint64 expectedUid = uid;
    const char *label = nullptr;
    switch (peer) {
    case Peer::Daemon:
        name = daemonName();
        expectedUid = 0;
        label = "Daemon";
        break;
    case Peer::Agent:
        name = agentNameOfUser(uid);
        label = "Agent";
        break;
    case Peer::PrefPane:
        name = prefPaneNameOfUser(uid);
        label = "PrefPane";
        break;
    }
    // No socket file means no port; this reads as "not running" and logs nothing.
    std::unique_ptr<OSKUnixSocketPort> port = OSKUnixSocketPort::clientWithName(peerFolder(peer, uid), name);
    if (!port)
        return std::nullopt; // the peer is not running
    // The connection checks the server's uid against `expectedUid` and fails with WrongPeerUser
    // when they differ.
    auto connection = OSKClientConnection::connect(*port, expectedUid, timeOutMs);
    if (!connection) {
        // A server of another user behind the name is an impostor, not our peer: it counts as absent.
        if (connection.error() == OSKConnectionError::WrongPeerUser)
            qCWarning(lcCenter) << "ignoring" << name << ": its server does not run as uid" << expectedUid;
        else if (connection.error() == OSKConnectionError::ConnectFailed)
            OSKLog("Could NOT connect to %s", label);
        return std::nullopt;
    }
    (*connection)->setRequestTimeout(timeOutMs);
    // Requests always time out after timeOutMs; only replies get the longer interactive time-out
    // when interaction is allowed.
    const bool interactive = interaction == Interaction::Allowed;
    (*connection)->setInteractive(interactive);
    (*connection)->setReplyTimeout(interactive ? interactiveTimeOutMs : timeOutMs);
    return TLRemoteObject(std::shared_ptr<OSKClientConnection>(std::move(*connection)),
                          OSKServerConnection::rootTarget);
}

std::optional<TLRemoteObject> TLCommunicationCenter::daemonObject()
{
    return connectTo(Peer::Daemon, 0);
}

std::optional<TLRemoteObject> TLCommunicationCenter::agentObjectOfUser(uint uid)
{
    return connectTo(Peer::Agent, uid);
}

std::optional<TLRemoteObject> TLCommunicationCenter::prefPaneObjectOfUser(uint uid)
{
    return connectTo(Peer::PrefPane, uid);
}

bool TLCommunicationCenter::ping(Peer peer, uint uid)
{
    if (!_observer)
        return false;
    // Fails without reaching the peer when this thread already holds the peer's lock or the lock
    // stays busy beyond lockWaitMs.
    if (!lockPeer(peer, uid))
        return false;
    bool answer = false;
    if (std::optional<TLRemoteObject> object = connectTo(peer, uid)) {
        const tl::expected<QVariant, OSKCallError> result =
            object->call(TLCommunicationProtocol::pongOperation);
        // Counts as alive only when the call succeeded and its value converts to true.
        answer = result.has_value() && result->toBool();
    }
    unlockPeer(peer, uid);
    return answer;
}

bool TLCommunicationCenter::post(const OSKNotification &notification, Peer peer, uint uid,
                                 Interaction interaction)
{
    if (!_observer)
        return false;
    if (!lockPeer(peer, uid))
        return false;
    bool accepted = false;
    if (std::optional<TLRemoteObject> object = connectTo(peer, uid, interaction)) {
        // Posting takes two calls: the peer's communicationCenter gives a reference to its center,
        // which then receives postNotification with the encoded notification. A filter or
        // authorizer refusal at the peer comes back as false.
        const tl::expected<QVariant, OSKCallError> reference =
            object->call(TLCommunicationProtocol::communicationCenterOperation);
        if (std::optional<TLRemoteObject> center = object->referenced(reference)) {
            const tl::expected<QVariant, OSKCallError> result =
                center->call(postNotificationOperation, {encodeNotification(notification)});
            accepted = result.has_value() && result->toBool();
        }
    }
    // Every path that took the lock reaches this unlock.
    unlockPeer(peer, uid);
    return accepted;
}

bool TLCommunicationCenter::pingDaemon()
{
    return ping(Peer::Daemon, 0);
}

bool TLCommunicationCenter::pingAgentOfUser(uint uid)
{
    return ping(Peer::Agent, uid);
}

bool TLCommunicationCenter::pingPrefPaneOfUser(uint uid)
{
    return ping(Peer::PrefPane, uid);
}

bool TLCommunicationCenter::postNotificationToDaemon(const OSKNotification &notification,
                                                     Interaction interaction)
{
    return post(notification, Peer::Daemon, 0, interaction);
}

bool TLCommunicationCenter::postNotificationToAgentOfUser(const OSKNotification &notification, uint uid)
{
    return post(notification, Peer::Agent, uid);
}

bool TLCommunicationCenter::postNotificationToPrefPaneOfUser(const OSKNotification &notification, uint uid)
{
    return post(notification, Peer::PrefPane, uid);
}

// Locks ----------------------------------------------------------------------------------------------

TLCommunicationCenter::PeerLock *TLCommunicationCenter::peerLock(Peer peer, uint uid, bool create)
{
    // `_locksLock` guards only the tables. Nothing in this code removes a lock, so the returned
    // pointer stays usable after it is released.
    QMutexLocker locker(&_locksLock);
    std::map<uint, std::unique_ptr<PeerLock>> *table = nullptr;
    std::unique_ptr<PeerLock> *slot = nullptr;
    switch (peer) {
    case Peer::Daemon:
        slot = &_daemonLock;
        break;
    case Peer::Agent:
        table = &_agentsLocks;
        break;
    case Peer::PrefPane:
        table = &_prefPanesLocks;
        break;
    }
    // A lookup without `create` uses find, since operator[] would insert an empty slot.
    if (table) {
        if (!create) {
            const auto it = table->find(uid);
            return it == table->end() ? nullptr : it->second.get();
        }
        slot = &(*table)[uid];
    }
    // The daemon has a single slot, whatever `uid` is.
    if (!*slot && create)
        *slot = std::make_unique<PeerLock>();
    return slot->get();
}

bool TLCommunicationCenter::lockPeer(Peer peer, uint uid)
{
    PeerLock *lock = peerLock(peer, uid, true);
    const Qt::HANDLE self = QThread::currentThreadId();
    // Only this thread can have stored itself here, so the answer cannot change while we look.
    if (lock->owner.load() == self)
        return false;
    if (!lock->mutex.tryLock(lockWaitMs))
        return false;
    // The owner is stored only after the mutex is held, so a stored owner always holds it.
    lock->owner.store(self);
    return true;
}

void TLCommunicationCenter::unlockPeer(Peer peer, uint uid)
{
    // A lookup without creating: a lock never created was never taken.
    PeerLock *lock = peerLock(peer, uid, false);
    // Only the holder may unlock; anyone else's unlock would free a conversation still under way.
    if (!lock || lock->owner.load() != QThread::currentThreadId())
        return;
    // The owner is cleared before the unlock, so it cannot overwrite the next holder's entry.
    lock->owner.store(nullptr);
    lock->mutex.unlock();
}

// These let a caller hold a peer across several calls; each successful lock must be undone on the
// same thread. While the lock is held, ping and post to that peer from this thread return false.
bool TLCommunicationCenter::lockDaemonAccess()
{
    return lockPeer(Peer::Daemon, 0);
}

void TLCommunicationCenter::unlockDaemonAccess()
{
    unlockPeer(Peer::Daemon, 0);
}

bool TLCommunicationCenter::lockAgentAccessForUser(uint uid)
{
    return lockPeer(Peer::Agent, uid);
}

void TLCommunicationCenter::unlockAgentAccessForUser(uint uid)
{
    unlockPeer(Peer::Agent, uid);
}

bool TLCommunicationCenter::lockPrefPaneAccessForUser(uint uid)
{
    return lockPeer(Peer::PrefPane, uid);
}

void TLCommunicationCenter::unlockPrefPaneAccessForUser(uint uid)
{
    unlockPeer(Peer::PrefPane, uid);
}

// Receiving ------------------------------------------------------------------------------------------

void TLCommunicationCenter::authorize(const OSKFrameCodec::Request &request, const OSKPeerCredentials &peer,
                                      const Decide &decide)
{
    // What is no notification is refused by invoke(), which says why.
    const std::optional<OSKNotification> notification =
        _authorizer && request.operation == postNotificationOperation && !request.arguments.isEmpty()
            ? decodeNotification(request.arguments.first())
            : std::nullopt;
    // Without an authorizer, or for anything that does not decode as a notification, there is no
    // verdict, and invoke() answers alone.
    if (!notification) {
        decide(std::nullopt);
        return;
    }
    // The authorizer may answer later through the callback. A refusal becomes a verdict carrying
    // false, the same reply the filter gives in invoke().
    _authorizer(*notification, peer, request.interactive, [decide](bool allowed) {
        decide(allowed ? OSKServedObject::Verdict() : OSKServedObject::Verdict(QVariant(false)));
    });
}

tl::expected<QVariant, OSKCallError> TLCommunicationCenter::invoke(const QString &operation,
                                                                   const QVariantList &arguments,
                                                                   const OSKPeerCredentials &peer)
{
    // The center serves only postNotification; any other operation gets an error reply.
    if (operation != postNotificationOperation)
        return tl::unexpected(OSKCallError{OSKConnectionError::RemoteError,
                                           QStringLiteral("unknown operation %1").arg(operation)});
    std::optional<OSKNotification> notification =
        arguments.isEmpty() ? std::nullopt : decodeNotification(arguments.first());
    if (!notification)
        return tl::unexpected(
            OSKCallError{OSKConnectionError::RemoteError, QStringLiteral("not a notification")});
    // A filtered notification is answered with false, not with an error.
    if (_filter && !_filter(*notification, peer))
        return QVariant(false);
    bool delivered = false;
    // The call waits until delivery ends, and `_currentSender` holds the peer only while the
    // notification is posted.
    onMainThreadWaiting([&] {
        _currentSender = peer;
        delivered = postNotificationOnMainThread(*notification);
        _currentSender.reset();
    });
    return QVariant(delivered);
}

bool TLCommunicationCenter::postNotificationOnMainThread(const OSKNotification &notification)
{
    TLNotificationCenter::defaultCenter().postNotification(notification);
    // Posting cannot fail here, so every delivered notification reports true.
    return true;
}

bool TLCommunicationCenter::isAwaitingReply() const
{
    // True while this thread waits in a client connection's nested loop for a reply.
    return OSKClientConnection::isWaitingOnCurrentThread();
}

QVariantMap TLCommunicationCenter::encodeNotification(const OSKNotification &notification)
{
    // For example, a notification named "X" with no object and no user info encodes as {Name:
    // "X"}.
    QVariantMap encoded{{nameKey, notification.name()}};
    if (notification.object())
        encoded.insert(objectKey, *notification.object());
    if (notification.userInfo())
        encoded.insert(userInfoKey, *notification.userInfo());
    return encoded;
}

std::optional<OSKNotification> TLCommunicationCenter::decodeNotification(const QVariant &value)
{
    // Types are checked exactly: a Name that is not a QString, or an Object or UserInfo present
    // with another type, rejects the whole value; for example, {Name: 3} gives nothing.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant name = map.value(nameKey);
    const QVariant object = map.value(objectKey);
    const QVariant userInfo = map.value(userInfoKey);
    if (name.typeId() != QMetaType::QString || (object.isValid() && object.typeId() != QMetaType::QString) ||
        (userInfo.isValid() && userInfo.typeId() != QMetaType::QVariantMap))
        return std::nullopt;
    return OSKNotification(name.toString(),
                           object.isValid() ? std::optional<QString>(object.toString()) : std::nullopt,
                           userInfo.isValid() ? std::optional<QVariantMap>(userInfo.toMap()) : std::nullopt);
}
