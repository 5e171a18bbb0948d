// A process that publishes itself through the communication center and records what it is sent, for
// the whole-system tests of the center. Run through a link named like the process it stands for.
//
//   CenterPeer <record file> [hang seconds]
//
// Notifications with the tag "com.tarnoly.UserAgent": "Record" is recorded; "Hang" blocks the main
// thread for the hang seconds, then is recorded; "CallAgent" and "CallPane" post "Hello" to the agent or
// the pane of this uid and record whether it was accepted; "Die" breaks the listening socket of this
// process's publication, as a failed accept would, removes its socket file, and is recorded.
#include "foundation/OSKNotification.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"
#include "ipc/TLNotificationCenter.h"

#include "ipc/OSKUnixSocketPort.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString tag = QStringLiteral("com.tarnoly.UserAgent");

// Every descriptor of the listening socket shares it: once shut down, the next accept fails and the
// server gives up. The file goes too, so that only a new publication can bring it back.
void breakOwnServer()
{
    const QByteArray path =
        OSKUnixSocketPort::socketPath(TLCommunicationCenter::sharedInstance().publishingFolder(),
                                      TLCommunicationCenter::sharedInstance().portName())
            .toUtf8();
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    for (int descriptor = 0; descriptor < int(qMin<rlim_t>(limit.rlim_cur, 65536)); ++descriptor) {
        int listening = 0;
        socklen_t length = sizeof(listening);
        sockaddr_un address{};
        socklen_t addressLength = sizeof(address);
        if (::getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening ||
            ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &addressLength) != 0 ||
            address.sun_family != AF_UNIX || path != address.sun_path)
            continue;
        ::shutdown(descriptor, SHUT_RDWR);
        break;
    }
    ::unlink(path.constData());
}

class PeerController : public QObject, public TLCommunicationProtocol
{
    Q_OBJECT

public:
    PeerController(const QString &recordPath, int hangSeconds)
        : _recordPath(recordPath)
        , _hangSeconds(hangSeconds)
    {}

public Q_SLOTS:
    void received(const OSKNotification &notification)
    {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        const QString name = notification.name();
        QString detail =
            notification.userInfo().value_or(QVariantMap()).value(QStringLiteral("Text")).toString();
        if (name == QLatin1String("Hang"))
            QThread::sleep(_hangSeconds);
        if (name == QLatin1String("Die"))
            breakOwnServer();
        if (name == QLatin1String("CallAgent") || name == QLatin1String("CallPane")) {
            const OSKNotification hello(
                QStringLiteral("Hello"), tag,
                QVariantMap{{QStringLiteral("Text"), QStringLiteral("from %1").arg(getpid())}});
            TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
            const bool accepted = name == QLatin1String("CallAgent")
                                      ? center.postNotificationToAgentOfUser(hello, geteuid())
                                      : center.postNotificationToPrefPaneOfUser(hello, geteuid());
            detail = accepted ? QStringLiteral("accepted") : QStringLiteral("refused");
        }
        record(QStringLiteral("%1 %2 %3")
                   .arg(name, onMain ? QStringLiteral("main") : QStringLiteral("other"), detail));
    }

private:
    void record(const QString &line)
    {
        QFile file(_recordPath);
        if (file.open(QIODevice::Append))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    QString _recordPath;
    int _hangSeconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    PeerController controller(QString::fromLocal8Bit(argv[1]),
                              argc > 2 ? QString::fromLatin1(argv[2]).toInt() : 0);
    for (const char *name : {"Record", "Hang", "CallAgent", "CallPane", "Hello", "Die"})
        TLNotificationCenter::defaultCenter().addObserver(&controller, SLOT(received(OSKNotification)),
                                                          QString::fromLatin1(name), tag);
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    center.createServerConnection();
    return app.exec();
}

#include "CenterPeer.moc"
