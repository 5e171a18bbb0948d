#include "LogindStandIn.h"

namespace {

const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// logind places a process in the session of the nearest ancestor that leads one (its scope is inherited
// through fork); the stand-in walks the parents the same way. A session's leader is pid 1 unless the test
// says otherwise, so that every process is in the console's session by default.
const QString sessionByPid = QStringLiteral(R"(leaders = {}
for path, obj in objects.items():
    if '/session/' in path:
        leaders.setdefault(int(obj.Get('org.freedesktop.login1.Session', 'Leader')), path)
pid = int(args[0])
while pid > 0 and pid not in leaders:
    try:
        with open('/proc/%d/stat' % pid) as stat:
            pid = int(stat.read().rsplit(')', 1)[1].split()[1])
    except (OSError, ValueError, IndexError):
        pid = 0
if pid not in leaders:
    raise dbus.exceptions.DBusException('PID %d does not belong to any known session' % args[0],
                                        name='org.freedesktop.login1.NoSessionForPID')
ret = dbus.ObjectPath(leaders[pid])
)");

} // namespace

bool LogindStandIn::start(PrivateDBus &bus)
{
    return bus.startTemplate(QStringLiteral("logind"), busName) &&
           bus.callMock(busName, objectPath, QStringLiteral("AddMethod"),
                        {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("GetSessionByPID"),
                         QStringLiteral("u"), QStringLiteral("o"), sessionByPid})
                   .type() == QDBusMessage::ReplyMessage;
}

bool LogindStandIn::addSession(const PrivateDBus &bus, const QString &id, uid_t uid, const QString &userName,
                               const QString &seat)
{
    return bus.callMock(busName, objectPath, QStringLiteral("AddSession"),
                        {id, seat, uint(uid), userName, true})
               .type() == QDBusMessage::ReplyMessage;
}

bool LogindStandIn::addRemoteSession(const PrivateDBus &bus, const QString &id, uid_t uid,
                                     const QString &userName, qint64 leader)
{
    // The stand-in gives every session a seat; a seat of its own keeps seat0's console as it was.
    const QString path = objectPath + QStringLiteral("/session/") + id;
    return bus.callMock(busName, objectPath, QStringLiteral("AddSession"),
                        {id, QStringLiteral("remote_") + id, uint(uid), userName, false})
                   .type() == QDBusMessage::ReplyMessage &&
           bus.setProperty(busName, path, sessionInterface, QStringLiteral("Remote"), true) &&
           bus.setProperty(busName, path, sessionInterface, QStringLiteral("Leader"), uint(leader));
}

bool LogindStandIn::startWithConsoleUser(PrivateDBus &bus, uid_t uid, const QString &userName)
{
    return start(bus) && addSession(bus, QStringLiteral("c1"), uid, userName);
}
