#pragma once

#include "foundation/OSKNotification.h"
#include "ipc/OSKServedObject.h"
#include "ipc/TLRemoteObject.h"

#include <QMutex>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class OSKServerConnection;
class OSKUnixSocketPort;
class QTimer;
class TLCommunicationProtocol;

// The one object per process through which the daemon, the agents and the pane reach each other: it
// publishes the process's controller under its well-known name, keeps that publication alive, and
// pings or posts notifications to peers, one conversation per peer at a time.
class TLCommunicationCenter : public QObject, public OSKServedObject
{
    Q_OBJECT

public:
    static constexpr int timeOutMs = 5000;
    // How long a request that may have a person authenticate waits for its answer: longer than the
    // peer's own wait for the authority, which gives a person a few minutes to type.
    static constexpr int interactiveTimeOutMs = 330000;
    static constexpr int lockWaitMs = 5000;
    static constexpr int selfCheckIntervalMs = 10000;
    static constexpr int publishRetryMs = 1000;
    static constexpr int republishDelayMs = 100;
    // The target under which peers reach the center once they hold its reference.
    static inline const QString servedTarget = QStringLiteral("communicationCenter");
    static inline const QString postNotificationOperation = QStringLiteral("postNotification:");

    // Decides whether a peer may hand this process a notification; refused ones are answered NO.
    using NotificationFilter = std::function<bool(const OSKNotification &, const OSKPeerCredentials &)>;
    // The same decision, made now or later (through `allow`) by a process that must ask someone first;
    // `interactive` says that the peer has a person at hand to authenticate.
    using NotificationAuthorizer = std::function<void(const OSKNotification &, const OSKPeerCredentials &,
                                                      bool interactive, std::function<void(bool)> allow)>;
    // Whether a post may have the peer's authority ask the person at this end to authenticate.
    enum class Interaction { None, Allowed };

    static TLCommunicationCenter &sharedInstance();
    ~TLCommunicationCenter() override;

    // The published object: a QObject that also implements TLCommunicationProtocol, held weakly.
    void setObserver(QObject *observer);
    QObject *observer() const { return _observer; }
    void setNotificationFilter(NotificationFilter filter);
    // Decides before the filter and before delivery; posts it refuses are answered NO.
    void setNotificationAuthorizer(NotificationAuthorizer authorizer);
    // The peer whose notification is being delivered, while it is.
    std::optional<OSKPeerCredentials> currentSender() const { return _currentSender; }

    // Publishes the observer under portName() and keeps it published (call on the main thread).
    void createServerConnection();
    bool isPublished() const;

    QString portName() const;
    // Where portName() is published: the daemon's in the system folder, a user's agent and pane in that
    // user's own folder, any other process in the folder of its euid.
    QString publishingFolder() const;
    static QString daemonName();
    static QString agentNameOfUser(uint uid);
    static QString prefPaneNameOfUser(uint uid);
    // The socket files at which peers reach the daemon and user U's agent and pane.
    static QString daemonSocketPath();
    static QString agentSocketPathOfUser(uint uid);
    static QString prefPaneSocketPathOfUser(uint uid);

    std::optional<TLRemoteObject> daemonObject();
    std::optional<TLRemoteObject> agentObjectOfUser(uint uid);
    std::optional<TLRemoteObject> prefPaneObjectOfUser(uint uid);

    bool pingDaemon();
    bool pingAgentOfUser(uint uid);
    bool pingPrefPaneOfUser(uint uid);

    // With Interaction::Allowed, the call waits as long as a person may take to authenticate.
    bool postNotificationToDaemon(const OSKNotification &notification,
                                  Interaction interaction = Interaction::None);
    bool postNotificationToAgentOfUser(const OSKNotification &notification, uint uid);
    bool postNotificationToPrefPaneOfUser(const OSKNotification &notification, uint uid);

    // A thread that holds a peer's lock and asks for it again (from a timer or a request that it serves
    // while waiting for that peer) is refused at once: waiting for itself would only freeze it.
    bool lockDaemonAccess();
    void unlockDaemonAccess();
    bool lockAgentAccessForUser(uint uid);
    void unlockAgentAccessForUser(uint uid);
    bool lockPrefPaneAccessForUser(uint uid);
    void unlockPrefPaneAccessForUser(uint uid);

    // Served to peers: `postNotification:` delivers on the main thread, then answers YES.
    void authorize(const OSKFrameCodec::Request &request, const OSKPeerCredentials &peer,
                   const Decide &decide) override;
    tl::expected<QVariant, OSKCallError> invoke(const QString &operation, const QVariantList &arguments,
                                                const OSKPeerCredentials &peer) override;
    bool postNotificationOnMainThread(const OSKNotification &notification);

    // Whether the calling thread is inside a call to a peer, waiting for it: its timers and the requests
    // it serves then run inside that wait, so work that may call the same peer is better put off.
    bool isAwaitingReply() const;

    static QVariantMap encodeNotification(const OSKNotification &notification);
    static std::optional<OSKNotification> decodeNotification(const QVariant &value);

private:
    enum class Peer { Daemon, Agent, PrefPane };

    // A peer's lock and the thread holding it, which QMutex does not tell.
    struct PeerLock
    {
        QMutex mutex;
        std::atomic<Qt::HANDLE> owner = nullptr;
    };

    TLCommunicationCenter();
    TLCommunicationProtocol *publishedObject() const;
    static QString peerFolder(Peer peer, uint uid);
    std::optional<TLRemoteObject> connectTo(Peer peer, uint uid, Interaction interaction = Interaction::None);
    PeerLock *peerLock(Peer peer, uint uid, bool create);
    bool lockPeer(Peer peer, uint uid);
    void unlockPeer(Peer peer, uint uid);
    bool ping(Peer peer, uint uid);
    bool post(const OSKNotification &notification, Peer peer, uint uid,
              Interaction interaction = Interaction::None);
    void checkServerConnection();
    void connectionHasDied();

    QPointer<QObject> _observer;
    std::unique_ptr<OSKUnixSocketPort> _socketPort;
    std::unique_ptr<OSKServerConnection> _connection;
    // One of each, restarted rather than added to: each publication would otherwise start one more
    // self-check chain, and every failing chain would drop the connection again.
    QTimer *_selfCheckTimer;
    QTimer *_publishTimer;
    QMutex _locksLock; // guards the lock tables; each peer's own lock guards its conversations
    std::unique_ptr<PeerLock> _daemonLock;
    std::map<uint, std::unique_ptr<PeerLock>> _agentsLocks;
    std::map<uint, std::unique_ptr<PeerLock>> _prefPanesLocks;
    NotificationFilter _filter;
    NotificationAuthorizer _authorizer;
    std::optional<OSKPeerCredentials> _currentSender;
};
