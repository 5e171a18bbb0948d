// A process that stands for the daemon or the agent of the plug-in relaying tests: it publishes itself
// through the communication center and writes every request it is sent to the record file, one JSON
// object a line. Run through a link named like the process it stands for ("tarnolyd", "Tarnoly Agent").
//
//   PlugInPeer <record file>
#include "foundation/OSKNotification.h"
#include "foundation/TLNotificationNames.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"
#include "ipc/TLNotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class PeerController : public QObject, public TLCommunicationProtocol
{};

// JSON has no dates: they are written in ISO form with their offset.
QJsonObject describe(const OSKNotification &notification)
{
    QJsonObject info;
    const QVariantMap userInfo = notification.userInfo().value_or(QVariantMap());
    for (auto it = userInfo.begin(); it != userInfo.end(); ++it) {
        if (it->typeId() == QMetaType::QDateTime)
            info.insert(it.key(), it->toDateTime().toString(Qt::ISODate));
        else
            info.insert(it.key(), QJsonValue::fromVariant(*it));
    }
    return QJsonObject{{QStringLiteral("name"), notification.name()},
                       {QStringLiteral("object"), notification.object().value_or(QString())},
                       {QStringLiteral("userInfo"), info}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString recordPath = QString::fromLocal8Bit(argv[1]);
    PeerController controller;
    const auto record = [recordPath](const OSKNotification &notification) {
        QFile file(recordPath);
        if (file.open(QIODevice::Append))
            file.write(QJsonDocument(describe(notification)).toJson(QJsonDocument::Compact) + '\n');
    };
    const QList<std::pair<QString, QString>> observed{
        {TLNotificationNames::daemonMustActEvent, TLNotificationNames::daemonTag},
        {TLNotificationNames::daemonMustRemoveEvent, TLNotificationNames::daemonTag},
        {TLNotificationNames::userAgentMustActEvent, TLNotificationNames::userAgentTag},
        {TLNotificationNames::userAgentMustAnticipateEvent, TLNotificationNames::userAgentTag}};
    for (const auto &[name, tag] : observed)
        TLNotificationCenter::defaultCenter().addObserver(&controller, record, name, tag);
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);
    center.createServerConnection();
    return app.exec();
}
