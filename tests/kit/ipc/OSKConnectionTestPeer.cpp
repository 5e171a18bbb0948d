// The other process of the connection tests.
//   serve <name>   publishes an OSKTestServedObject as <name>, prints "ready", then obeys its input:
//                  "call <peer>" calls "echo" on <peer> and prints "ok" or "failed <error>"; "quit" ends.
//   touch <name>   makes a server port of the name once and exits; a client port alone leaves the
//                  folder as it is.
#include "OSKTestServedObject.h"

#include "ipc/OSKClientConnection.h"
#include "ipc/OSKServerConnection.h"
#include "ipc/OSKUnixSocketPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

void callPeer(const QString &peer)
{
    const std::unique_ptr<OSKUnixSocketPort> port =
        OSKUnixSocketPort::clientWithName(OSKUnixSocketPort::ownFolder(), peer);
    const auto connection = port ? OSKClientConnection::connect(*port, std::nullopt)
                                 : tl::unexpected(OSKConnectionError::NoSuchPeer);
    std::optional<OSKConnectionError> error;
    if (!connection) {
        error = connection.error();
    } else {
        const tl::expected<QVariant, OSKCallError> result =
            (*connection)->call(QStringLiteral("root"), QStringLiteral("echo"), {peer});
        if (!result)
            error = result.error().kind;
        else if (*result != QVariant(QVariantList{peer}))
            error = OSKConnectionError::ProtocolError;
    }
    say(!error ? QByteArray("ok") : "failed " + QByteArray::number(int(*error)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3)
        return 2;
    const QString &name = arguments.at(2);
    if (arguments.at(1) == QLatin1String("touch")) {
        OSKUnixSocketPort::clientWithName(OSKUnixSocketPort::ownFolder(), name);
        return OSKUnixSocketPort::serverWithName(OSKUnixSocketPort::ownFolder(), name) ? 0 : 1;
    }
    if (arguments.at(1) != QLatin1String("serve"))
        return 2;

    const std::unique_ptr<OSKUnixSocketPort> port =
        OSKUnixSocketPort::serverWithName(OSKUnixSocketPort::ownFolder(), name);
    if (!port)
        return 1;
    OSKTestServedObject object(name);
    OSKServerConnection server(*port);
    server.setRootObject(&object);

    QFile input;
    input.open(STDIN_FILENO, QIODevice::ReadOnly);
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QByteArray line = input.readLine().trimmed();
        if (line.isEmpty() || line == "quit")
            app.quit();
        else if (line.startsWith("call "))
            callPeer(QString::fromUtf8(line.mid(5)));
    });
    say("ready");
    return app.exec();
}
