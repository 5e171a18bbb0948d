#include "ipc/OSKServerConnection.h"

#include "ipc/OSKIpcLogging.h"
#include "ipc/OSKServerConversation.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

class OSKServerConnection::Private
{
public:
    // QLocalServer accepts on a duplicate of the port's descriptor and closes that duplicate itself.
    std::unique_ptr<QLocalServer> server;
    // A second duplicate only to notice when QLocalServer has given up listening: it reports no error
    // of its own, it just closes after a failed accept (out of descriptors, say).
    int watchDescriptor = -1;
    std::unique_ptr<QSocketNotifier> watch;
    std::shared_ptr<OSKServedObjectTable> objects = std::make_shared<OSKServedObjectTable>();
    QList<QPointer<OSKServerConversation>> conversations;
    bool valid = false;

    // One account opening connections it never uses must not take every descriptor of the process,
    // whose server would then die; root's own clients are trusted.
    bool isOverLimit(const OSKPeerCredentials &peer) const
    {
        if (peer.uid == 0)
            return false;
        const auto same = std::count_if(conversations.cbegin(), conversations.cend(),
                                        [&](const QPointer<OSKServerConversation> &conversation) {
                                            return conversation && conversation->peer().uid == peer.uid;
                                        });
        return same >= OSKServerConnection::maximumConversationsPerUser;
    }

    void stopWatching()
    {
        watch.reset();
        if (watchDescriptor >= 0)
            ::close(watchDescriptor);
        watchDescriptor = -1;
    }
};

OSKServerConnection::OSKServerConnection(OSKUnixSocketPort &port, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    const int serverDescriptor = port.descriptor() >= 0 ? ::fcntl(port.descriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    d->server = std::make_unique<QLocalServer>();
    if (serverDescriptor < 0 || !d->server->listen(serverDescriptor)) {
        if (serverDescriptor >= 0)
            ::close(serverDescriptor);
        qCDebug(lcIpcTransport, "cannot serve on descriptor %d", port.descriptor());
        // Whoever connects to died() right after construction still hears of the failure.
        QTimer::singleShot(0, this, &OSKServerConnection::died);
        return;
    }
    // QLocalServer::close() removes the socket file of the name it listens on, even on an adopted
    // descriptor, but the file belongs to the port and must outlive us. Marked as an abstract-namespace
    // server (which has no file), close() leaves it alone; the unit test guards this.
    d->server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
    d->valid = true;

    connect(d->server.get(), &QLocalServer::newConnection, this, [this] {
        while (d->server && d->server->hasPendingConnections()) {
            QLocalSocket *socket = d->server->nextPendingConnection();
            auto *conversation = new OSKServerConversation(socket, d->objects);
            d->conversations.removeAll(nullptr);
            if (d->isOverLimit(conversation->peer())) {
                qCDebug(lcIpcTransport, "uid %lld holds too many conversations, refusing pid %lld",
                        qlonglong(conversation->peer().uid), qlonglong(conversation->peer().pid));
                conversation->abortAndDelete();
                continue;
            }
            d->conversations.append(conversation);
            Q_EMIT clientConnected(conversation->peer());
        }
    });

    d->watchDescriptor = ::fcntl(port.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (d->watchDescriptor >= 0) {
        d->watch = std::make_unique<QSocketNotifier>(d->watchDescriptor, QSocketNotifier::Read);
        // Queued, so that the server has had its turn to accept before we look.
        connect(d->watch.get(), &QSocketNotifier::activated, this, [this] {
            QTimer::singleShot(0, this, [this] {
                if (!d->valid || d->server->isListening())
                    return;
                qCDebug(lcIpcTransport, "server endpoint died: %s", qUtf8Printable(d->server->errorString()));
                d->valid = false;
                d->stopWatching();
                Q_EMIT died();
            });
        });
    }
}

OSKServerConnection::~OSKServerConnection()
{
    invalidate();
}

void OSKServerConnection::setRootObject(OSKServedObject *object)
{
    registerObject(rootTarget, object);
}

void OSKServerConnection::registerObject(const QString &target, OSKServedObject *object)
{
    if (object)
        d->objects->insert(target, object);
    else
        d->objects->remove(target);
}

bool OSKServerConnection::isValid() const
{
    return d->valid;
}

void OSKServerConnection::invalidate()
{
    d->valid = false;
    d->stopWatching();
    if (d->server)
        d->server->close();
    // A conversation still answering may outlive us; it must find nothing left to call.
    d->objects->clear();
    const QList<QPointer<OSKServerConversation>> conversations = std::exchange(d->conversations, {});
    for (const QPointer<OSKServerConversation> &conversation : conversations) {
        if (conversation)
            conversation->abortAndDelete();
    }
}
