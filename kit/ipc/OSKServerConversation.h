#pragma once

#include "ipc/OSKFrameCodec.h"
#include "ipc/OSKPeerCredentials.h"
#include "ipc/OSKServedObject.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLocalSocket;
class QTimer;

// The objects that a server connection serves, by target; shared with its conversations so that a
// conversation still answering when its server goes away finds an empty table instead of freed memory.
using OSKServedObjectTable = QHash<QString, OSKServedObject *>;

// One peer's conversation with a server connection: reads its request frames one at a time, has the
// target object decide and answer, and writes the reply; while an object's decision is pending the
// conversation reads nothing more, and the process serves everything else. Any fault of the peer ends this
// conversation alone, after an error reply where one can be made; so does a peer that has not sent a whole
// request within the request time-out. It owns itself: it is deleted once its socket has closed and no
// request of it is being answered.
class OSKServerConversation : public QObject
{
    Q_OBJECT

public:
    // How long a peer has to send a whole request, from the opening of the conversation or from our
    // last reply; the time that we spend answering does not count.
    static constexpr int requestTimeoutMs = 5000;

    // Takes over the accepted socket.
    OSKServerConversation(QLocalSocket *socket, std::shared_ptr<const OSKServedObjectTable> objects);
    ~OSKServerConversation() override;

    const OSKPeerCredentials &peer() const { return _peer; }
    // Drops the connection at once; a conversation answering a request is deleted when the answer
    // returns, any other one right away.
    void abortAndDelete();

private:
    // Keeps the object alive while its code is on the stack: the served object may run nested loops in
    // which any event, the end of this conversation included, is delivered.
    class Activity;

    void readFrames();
    void requestTimedOut();
    void answer(const QVariant &message);
    void decided(const OSKFrameCodec::Request &request, const OSKServedObject::Verdict &verdict);
    void reply(const OSKFrameCodec::Request &request, const tl::expected<QVariant, OSKCallError> &result);
    void send(const QByteArray &frame);
    // Replies an error and closes once the reply is written.
    void refuse(std::optional<qint64> id, const QString &reason);
    void socketClosed();
    void deleteWhenIdle();

    QLocalSocket *_socket;
    std::shared_ptr<const OSKServedObjectTable> _objects;
    OSKFrameCodec _codec;
    QTimer *_requestTimer;
    OSKPeerCredentials _peer;
    int _activity = 0;
    bool _closing = false;
    bool _deciding = false; // a served object has yet to decide on the request read last
    bool _deletePending = false;
};
