#pragma once

#include "ipc/OSKPeerCredentials.h"
#include "ipc/OSKServedObject.h"

#include <QObject>

#include <memory>

class OSKUnixSocketPort;

// Serves objects to every peer that connects to a server port, on the thread that creates it (the main
// thread): one request at a time per conversation, frames of binary property lists.
class OSKServerConnection : public QObject
{
    Q_OBJECT

public:
    static inline const QString rootTarget = QStringLiteral("root");
    // Open conversations allowed to one ordinary user at a time; further connections are closed at once.
    static constexpr qsizetype maximumConversationsPerUser = 32;

    // Serves on the port's listening descriptor; the port stays owned by the caller and must outlive the
    // connection.
    explicit OSKServerConnection(OSKUnixSocketPort &port, QObject *parent = nullptr);
    ~OSKServerConnection() override;

    // The published object, target "root"; further objects are reached through references.
    void setRootObject(OSKServedObject *object);
    void registerObject(const QString &target, OSKServedObject *object);

    bool isValid() const;
    // Stops serving and closes every conversation; the socket file stays in place.
    void invalidate();

Q_SIGNALS:
    void clientConnected(const OSKPeerCredentials &peer);
    // The listening endpoint failed and serves no more.
    void died();

private:
    class Private;
    std::unique_ptr<Private> d;
};
