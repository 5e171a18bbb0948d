#include "LogindStandIn.h"

bool LogindStandIn::start(PrivateDBus &bus)
{
    return bus.startTemplate(QStringLiteral("logind"), busName);
}

bool LogindStandIn::addSession(const PrivateDBus &bus, const QString &id, uid_t uid, const QString &userName,
                               const QString &seat)
{
    return bus.callMock(busName, objectPath, QStringLiteral("AddSession"),
                        {id, seat, uint(uid), userName, true})
               .type() == QDBusMessage::ReplyMessage;
}

bool LogindStandIn::startWithConsoleUser(PrivateDBus &bus, uid_t uid, const QString &userName)
{
    return start(bus) && addSession(bus, QStringLiteral("c1"), uid, userName);
}
