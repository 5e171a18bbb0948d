#include "TLSingleInstance.h"

#include "foundation/OSKOwnedFolder.h"
#include "foundation/OSKPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>

#include <unistd.h>

namespace {

constexpr int answerTimeoutMs = 3000;
const QByteArray raiseRequest = QByteArrayLiteral("raise\n");

// Where only this user can create the socket's name: whoever could create it first would answer every
// launch, and each would end at once believing another instance came forward.
QString privateFolder()
{
    const uid_t euid = geteuid();
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && OSKOwnedFolder::check(runtime, euid) == OSKOwnedFolder::Problem::None)
        return runtime;
    const QString home = QDir::homePath();
    if (OSKOwnedFolder::check(home, euid) != OSKOwnedFolder::Problem::None)
        return {};
    QString folder = home + QStringLiteral("/.cache/tarnoly");
    if (OSKOwnedFolder::prepare(folder, 0700, euid, true) != OSKOwnedFolder::Problem::None)
        return {};
    return folder;
}

QString defaultSocketPath()
{
    const QString folder = privateFolder();
    if (folder.isEmpty())
        return {};
    QString name = QStringLiteral("Tarnoly-settings-%1").arg(geteuid());
    // A staged system run beside the installed one has its own settings application.
    if (const QString root = OSKPaths::root(); !root.isEmpty())
        name += QLatin1Char('-') +
                QString::fromLatin1(
                    QCryptographicHash::hash(root.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
    return folder + QLatin1Char('/') + name;
}

} // namespace

TLSingleInstance::TLSingleInstance(QObject *parent)
    : QObject(parent)
    , _socketPath(defaultSocketPath())
{
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = _server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->readAll().contains(raiseRequest.trimmed()))
                    Q_EMIT raiseRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

bool TLSingleInstance::claim()
{
    // Without a private place, two windows are better than none.
    if (_socketPath.isEmpty()) {
        qWarning("Tarnoly: no private folder for the single-instance socket; running unguarded");
        return true;
    }
    QLocalSocket first;
    first.connectToServer(_socketPath);
    if (first.waitForConnected(answerTimeoutMs)) {
        first.write(raiseRequest);
        first.waitForBytesWritten(answerTimeoutMs);
        first.disconnectFromServer();
        return false;
    }
    // Nobody answers: whatever socket file is left belongs to an instance that is gone.
    QLocalServer::removeServer(_socketPath);
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    // Unreachable by later launches, this one still serves its user.
    if (!_server.listen(_socketPath))
        qWarning("Tarnoly: %s", qPrintable(_server.errorString()));
    return true;
}
