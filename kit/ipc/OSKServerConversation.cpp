#include "ipc/OSKServerConversation.h"

#include "ipc/OSKIpcLogging.h"
#include "ipc/OSKServedObject.h"

#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace {

// Large enough for a frame in a few reads, small enough that a peer flooding us meets back-pressure.
constexpr qint64 readBufferSize = qint64(64) * 1024;
// A peer that does not take our last reply is dropped after this long.
constexpr int closingGraceMs = 5000;

} // namespace

class OSKServerConversation::Activity
{
public:
    explicit Activity(OSKServerConversation *conversation)
        : _conversation(conversation)
    {
        ++_conversation->_activity;
    }
    ~Activity()
    {
        if (--_conversation->_activity == 0 && _conversation->_deletePending)
            _conversation->deleteLater();
    }
    Activity(const Activity &) = delete;
    Activity &operator=(const Activity &) = delete;

private:
    OSKServerConversation *_conversation;
};

OSKServerConversation::OSKServerConversation(QLocalSocket *socket,
                                             std::shared_ptr<const OSKServedObjectTable> objects)
    : _socket(socket)
    , _objects(std::move(objects))
    , _requestTimer(new QTimer(this))
    , _peer(OSKPeerCredentials::ofSocket(socket->socketDescriptor()))
{
    _socket->setParent(this);
    _socket->setReadBufferSize(readBufferSize);
    connect(_socket, &QLocalSocket::readyRead, this, &OSKServerConversation::readFrames);
    connect(_socket, &QLocalSocket::disconnected, this, &OSKServerConversation::socketClosed);
    qCDebug(lcIpcTransport, "conversation with pid %lld uid %lld opened", _peer.pid, _peer.uid);
    // A peer that connects and then stalls would otherwise hold a descriptor of ours for good.
    _requestTimer->setSingleShot(true);
    connect(_requestTimer, &QTimer::timeout, this, &OSKServerConversation::requestTimedOut);
    _requestTimer->start(requestTimeoutMs);
    // Bytes may have come with the connection itself.
    QTimer::singleShot(0, this, &OSKServerConversation::readFrames);
}

OSKServerConversation::~OSKServerConversation()
{
    _socket->disconnect(this);
    _socket->abort();
}

void OSKServerConversation::abortAndDelete()
{
    _closing = true;
    _socket->disconnect(this);
    _socket->abort();
    if (_activity > 0)
        _deletePending = true;
    else
        delete this;
}

void OSKServerConversation::readFrames()
{
    if (_activity > 0 || _closing || _deciding)
        return; // one request at a time: the rest waits in the socket until the answer is written
    Activity activity(this);
    while (!_closing) {
        if (_socket->bytesAvailable() > 0) {
            // No more than has come: reading the frame's announced length at once would make room for it.
            const QByteArray bytes = _socket->read(qMin(_codec.bytesWanted(), _socket->bytesAvailable()));
            _codec.append(bytes);
        }
        QVariant message;
        switch (_codec.takeFrame(&message)) {
        case OSKFrameCodec::Status::Incomplete:
            if (_socket->bytesAvailable() <= 0)
                return;
            break;
        case OSKFrameCodec::Status::Oversized:
            refuse(std::nullopt, QStringLiteral("frame exceeds the largest accepted size"));
            return;
        case OSKFrameCodec::Status::Malformed:
            refuse(std::nullopt, QStringLiteral("frame is not a binary property list"));
            return;
        case OSKFrameCodec::Status::Complete:
            _requestTimer->stop();
            answer(message);
            if (_deciding)
                return; // decided() takes the reading up again
            if (!_closing)
                _requestTimer->start(requestTimeoutMs);
            break;
        }
    }
}

void OSKServerConversation::requestTimedOut()
{
    if (_closing || _activity > 0 || _deciding)
        return;
    // A request that came while this process was busy elsewhere is in time: take what waits in the
    // socket before judging. Reading may answer a request, or end this conversation.
    const QPointer<OSKServerConversation> self(this);
    _socket->waitForReadyRead(0);
    if (!self || _closing || _requestTimer->isActive())
        return;
    qCDebug(lcIpcTransport, "ending conversation with pid %lld: no whole request within %d ms", _peer.pid,
            requestTimeoutMs);
    _closing = true;
    _socket->disconnect(this);
    _socket->abort();
    deleteWhenIdle();
}

void OSKServerConversation::answer(const QVariant &message)
{
    const std::optional<OSKFrameCodec::Request> request = OSKFrameCodec::requestFromMessage(message);
    if (!request) {
        const QVariant id = message.toMap().value(QStringLiteral("Id"));
        refuse(id.typeId() == QMetaType::LongLong ? std::optional<qint64>(id.toLongLong()) : std::nullopt,
               QStringLiteral("malformed request"));
        return;
    }
    OSKServedObject *object = _objects->value(request->target);
    if (!object) {
        refuse(request->id, QStringLiteral("unknown target \"%1\"").arg(request->target));
        return;
    }
    _deciding = true;
    // Held weakly: the peer may leave, or the server stop, before a late decision comes.
    const QPointer<OSKServerConversation> self(this);
    object->authorize(*request, _peer, [self, request = *request](const OSKServedObject::Verdict &verdict) {
        if (self && self->_deciding)
            self->decided(request, verdict);
    });
}

void OSKServerConversation::decided(const OSKFrameCodec::Request &request,
                                    const OSKServedObject::Verdict &verdict)
{
    _deciding = false;
    if (_closing)
        return;
    // A decision made at once comes inside readFrames(), which goes on reading; a later one comes from
    // the event loop, and the reading starts again here once the reply is written.
    const bool later = _activity == 0;
    Activity activity(this);
    if (verdict) {
        reply(request, *verdict);
    } else if (OSKServedObject *object = _objects->value(request.target)) {
        reply(request, object->invoke(request.operation, request.arguments, _peer));
    } else {
        refuse(request.id, QStringLiteral("unknown target \"%1\"").arg(request.target));
        return;
    }
    if (later && !_closing) {
        _requestTimer->start(requestTimeoutMs);
        QTimer::singleShot(0, this, &OSKServerConversation::readFrames);
    }
}

void OSKServerConversation::reply(const OSKFrameCodec::Request &request,
                                  const tl::expected<QVariant, OSKCallError> &result)
{
    if (_closing)
        return; // the peer left, or the server stopped, while the object was answering
    if (!result.has_value()) {
        refuse(request.id,
               result.error().message.isEmpty() ? QStringLiteral("request refused") : result.error().message);
        return;
    }
    const QByteArray frame = OSKFrameCodec::replyFrame({request.id, *result, std::nullopt});
    if (frame.isEmpty()) {
        refuse(request.id, QStringLiteral("the result of \"%1\" cannot be sent").arg(request.operation));
        return;
    }
    send(frame);
}

void OSKServerConversation::send(const QByteArray &frame)
{
    _socket->write(frame);
    _socket->flush();
}

void OSKServerConversation::refuse(std::optional<qint64> id, const QString &reason)
{
    qCDebug(lcIpcTransport, "ending conversation with pid %lld: %s", _peer.pid, qUtf8Printable(reason));
    _closing = true;
    _requestTimer->stop();
    send(OSKFrameCodec::replyFrame({id, {}, reason}));
    QTimer::singleShot(closingGraceMs, _socket, &QLocalSocket::abort);
    _socket->disconnectFromServer();
}

void OSKServerConversation::socketClosed()
{
    qCDebug(lcIpcTransport, "conversation with pid %lld closed", _peer.pid);
    _closing = true;
    deleteWhenIdle();
}

void OSKServerConversation::deleteWhenIdle()
{
    if (_activity > 0)
        _deletePending = true;
    else
        deleteLater();
}
