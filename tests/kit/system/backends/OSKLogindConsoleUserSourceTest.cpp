#include "system/backends/OSKLogindConsoleUserSource.h"

#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "dbus/OSKLogindTypes.h"

#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString login1 = LogindStandIn::busName;
const QString login1Path = LogindStandIn::objectPath;
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString seatInterface = QStringLiteral("org.freedesktop.login1.Seat");

bool setSessionClass(const PrivateDBus &bus, const QString &id, const QString &sessionClass)
{
    return bus.setProperty(login1, login1Path + QStringLiteral("/session/") + id, sessionInterface,
                           QStringLiteral("Class"), sessionClass);
}

// Sets seat's ActiveSession to the (id, object path) pair; OSKRegisterLogindTypes is called first,
// before that pair is wrapped in a QVariant.
bool setActiveSession(const PrivateDBus &bus, const QString &seat, const QString &id, const QString &path)
{
    OSKRegisterLogindTypes();
    return bus.setProperty(login1, login1Path + QStringLiteral("/seat/") + seat, seatInterface,
                           QStringLiteral("ActiveSession"),
                           QVariant::fromValue(OSKDBusNamedPath{id, QDBusObjectPath(path)}));
}

// arrange returns false if any step fails, and an empty uid means the scene expects nobody at the
// console.
struct Scene
{
    const char *name;
    std::function<bool(const PrivateDBus &)> arrange;
    std::optional<uint> uid;
    QString userName;
};

// The test framework prints a parameter through this overload, so a failing scene shows its name
// and not raw bytes.
void PrintTo(const Scene &scene, std::ostream *out)
{
    *out << scene.name;
}

class OSKLogindConsoleUserSourceScene : public testing::TestWithParam<Scene>
{};

} // namespace

TEST_P(OSKLogindConsoleUserSourceScene, IsTheUserOfSeat0sActiveUserSession)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(LogindStandIn::start(bus));
    ASSERT_TRUE(GetParam().arrange(bus));

    // A new source for each scene, so nothing carries over between scenes.
    const std::optional<OSKConsoleUser> user = OSKLogindConsoleUserSource(bus.connection()).consoleUser();
    // ASSERT keeps *GetParam().uid from being read when no user was expected.
    ASSERT_EQ(user.has_value(), GetParam().uid.has_value());
    if (user) {
        EXPECT_EQ(user->uid, *GetParam().uid);
        EXPECT_EQ(user->name, GetParam().userName);
    }
}

// The last argument names each instance after its scene, for example
// Scenes/OSKLogindConsoleUserSourceScene.IsTheUserOfSeat0sActiveUserSession/UserSession.
INSTANTIATE_TEST_SUITE_P(
    Scenes, OSKLogindConsoleUserSourceScene,
    testing::Values(Scene{"NoSeatYet", [](const PrivateDBus &) { return true; }, std::nullopt, {}},
                    Scene{"UserSession",
                          [](const PrivateDBus &bus) {
                              // A single user session on the default seat is the console user.
                              return LogindStandIn::addSession(bus, QStringLiteral("2"), 1234,
                                                               QStringLiteral("tlalice"));
                          },
                          1234u, QStringLiteral("tlalice")},
                    Scene{"LoginScreen",
                          [](const PrivateDBus &bus) {
                              // A greeter session alone gives nobody.
                              return LogindStandIn::addSession(bus, QStringLiteral("c1"), 977,
                                                               QStringLiteral("tlgreeter")) &&
                                     setSessionClass(bus, QStringLiteral("c1"), QStringLiteral("greeter"));
                          },
                          std::nullopt,
                          {}},
                    Scene{"BackToTheLoginScreen",
                          [](const PrivateDBus &bus) {
                              // A user session exists, but seat0's active session is the greeter:
                              // the seat's active session decides, not the mere presence of a user
                              // session.
                              return LogindStandIn::addSession(bus, QStringLiteral("c1"), 977,
                                                               QStringLiteral("tlgreeter")) &&
                                     setSessionClass(bus, QStringLiteral("c1"), QStringLiteral("greeter")) &&
                                     LogindStandIn::addSession(bus, QStringLiteral("2"), 1234,
                                                               QStringLiteral("tlalice")) &&
                                     setActiveSession(bus, QStringLiteral("seat0"), QStringLiteral("c1"),
                                                      login1Path + QStringLiteral("/session/c1"));
                          },
                          std::nullopt,
                          {}},
                    Scene{"NoActiveSession",
                          [](const PrivateDBus &bus) {
                              // An empty id with the "/" path as the active session gives nobody,
                              // even though a user session exists.
                              return LogindStandIn::addSession(bus, QStringLiteral("2"), 1234,
                                                               QStringLiteral("tlalice")) &&
                                     setActiveSession(bus, QStringLiteral("seat0"), QString(),
                                                      QStringLiteral("/"));
                          },
                          std::nullopt,
                          {}},
                    Scene{"OtherSeatOnly",
                          [](const PrivateDBus &bus) {
                              // Only seat0 counts: the same user on seat1 is no console user.
                              return LogindStandIn::addSession(bus, QStringLiteral("3"), 1234,
                                                               QStringLiteral("tlalice"),
                                                               QStringLiteral("seat1"));
                          },
                          std::nullopt,
                          {}}),
    [](const testing::TestParamInfo<Scene> &info) { return std::string(info.param.name); });

// Without logind, or without a bus at all, the answer is "nobody", and it comes at once.
TEST(OSKLogindConsoleUserSource, NobodyWithoutLogindOrWithoutABus)
{
    PrivateDBus bus;
    ASSERT_TRUE(bus.isValid());
    // A bus address whose socket does not exist, so this named connection is never connected.
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/tarnoly/bus"), QStringLiteral("nobus"));
    ASSERT_FALSE(noBus.isConnected());

    // The same check against a bus that has no logind on it and against no bus at all.
    for (const QDBusConnection &connection : {bus.connection(), noBus}) {
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(OSKLogindConsoleUserSource(connection).consoleUser().has_value(), false);
        // The answer must come well within a second, so a missing service must not be waited out
        // as a call timeout.
        EXPECT_LT(timer.elapsed(), 1000);
    }
    // Releases the named connection, so the name can be used again later in the process.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}
