// A client of the daemon for the whole-system scheduling test, run as whichever user the test chooses;
// it prints what the daemon answered.
//
//   SchedulePoster ping                         prints YES or NO
//   SchedulePoster post-prefs <plist file>      posts "DaemonMustReloadPrefs" with the file's dictionary;
//                                               prints YES or NO
//   SchedulePoster save <plist file>            the same as the settings window posts it: a person may be
//                                               asked to authenticate
//   SchedulePoster act <plist file>             the same with "DaemonMustActEvent"
//   SchedulePoster remove <plist file>          the same with "DaemonMustRemoveEvent"
//   SchedulePoster set-schedule <plist file>    calls "setScheduleArray:" with the file's array
//   SchedulePoster reload                       calls "reloadScheduleArray"
//   SchedulePoster uninstall                    calls "uninstall"
//   SchedulePoster agent-act <uid> <plist file> posts "UserAgentMustActEvent" to the agent of that user;
//                                               prints YES or NO
//   SchedulePoster agent-anticipate <uid> <plist file>
//                                               the same with "UserAgentMustAnticipateEvent"
//
// The calls print "ok" or "error: <message>". Exit status 0 when the daemon took the request, 1 when
// it did not, 2 for bad arguments or an unreadable file.
#include "foundation/OSKNotification.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/TLCommunicationCenter.h"
#include "ipc/TLCommunicationProtocol.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

namespace {

// A process reaches its peers only while it has an object of its own to publish.
class PosterController : public QObject, public TLCommunicationProtocol
{};

int answer(bool taken)
{
    std::puts(taken ? "YES" : "NO");
    return taken ? 0 : 1;
}

int answer(const tl::expected<QVariant, OSKCallError> &result)
{
    if (result.has_value())
        std::puts("ok");
    else
        std::printf("error: %s\n", qPrintable(result.error().message));
    return result.has_value() ? 0 : 1;
}

int call(const QString &operation, const QVariantList &arguments)
{
    const std::optional<TLRemoteObject> daemon = TLCommunicationCenter::sharedInstance().daemonObject();
    if (!daemon) {
        std::puts("error: no daemon");
        return 1;
    }
    return answer(daemon->call(operation, arguments));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return 2;
    PosterController controller;
    TLCommunicationCenter &center = TLCommunicationCenter::sharedInstance();
    center.setObserver(&controller);

    const QString &command = arguments.first();
    if (command == QLatin1String("ping"))
        return answer(center.pingDaemon());
    if (command == QLatin1String("reload"))
        return call(QStringLiteral("reloadScheduleArray"), {});
    if (command == QLatin1String("uninstall"))
        return call(QStringLiteral("uninstall"), {});
    static const QHash<QString, QString> agentNotifications{
        {QStringLiteral("agent-act"), QStringLiteral("UserAgentMustActEvent")},
        {QStringLiteral("agent-anticipate"), QStringLiteral("UserAgentMustAnticipateEvent")},
    };
    if (agentNotifications.contains(command) && arguments.size() == 3) {
        const std::optional<QVariant> request = OSKPropertyList::readFile(arguments.at(2));
        if (!request || request->typeId() != QMetaType::QVariantMap)
            return 2;
        return answer(center.postNotificationToAgentOfUser(
            OSKNotification(agentNotifications.value(command), QStringLiteral("com.tarnoly.UserAgent"),
                            request->toMap()),
            arguments.at(1).toUInt()));
    }
    if (arguments.size() != 2)
        return 2;
    const std::optional<QVariant> contents = OSKPropertyList::readFile(arguments.at(1));
    if (!contents)
        return 2;
    static const QHash<QString, QString> notifications{
        {QStringLiteral("post-prefs"), QStringLiteral("DaemonMustReloadPrefs")},
        {QStringLiteral("act"), QStringLiteral("DaemonMustActEvent")},
        {QStringLiteral("remove"), QStringLiteral("DaemonMustRemoveEvent")},
    };
    if (command == QLatin1String("save") && contents->typeId() == QMetaType::QVariantMap)
        return answer(center.postNotificationToDaemon(OSKNotification(QStringLiteral("DaemonMustReloadPrefs"),
                                                                      QStringLiteral("com.tarnoly.Daemon"),
                                                                      contents->toMap()),
                                                      TLCommunicationCenter::Interaction::Allowed));
    if (notifications.contains(command) && contents->typeId() == QMetaType::QVariantMap)
        return answer(center.postNotificationToDaemon(OSKNotification(
            notifications.value(command), QStringLiteral("com.tarnoly.Daemon"), contents->toMap())));
    if (command == QLatin1String("set-schedule") && contents->typeId() == QMetaType::QVariantList)
        return call(QStringLiteral("setScheduleArray:"), {*contents});
    return 2;
}
