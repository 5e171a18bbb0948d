#include "PrivateDBus.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "system/OSKLaunchedApplication.h"
#include "system/OSKProcessHandle.h"
#include "system/OSKScript.h"
#include "system/backends/OSKSessionBusQuitAction.h"

#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// An application that offers its own quit action on the session bus is quit through it, without a
// display; one that offers nothing is not taken for quit.
namespace {

const QString busName = u"org.example.Quitter"_s;
const QString objectPath = u"/org/example/Quitter"_s;
const QString applicationInterface = u"org.freedesktop.Application"_s;

} // namespace

TEST(OSKSessionBusQuitAction, QuitsAnApplicationThroughItsOwnAction)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.write(OSKPaths::logFile, {}));
    qunsetenv("DISPLAY");
    PrivateDBus bus(PrivateDBus::Role::SessionBus);
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(bus.startMock(busName, objectPath, applicationInterface));
    // The mock answers first and ends a moment later, as an application closing its windows would.
    ASSERT_EQ(bus.callMock(busName, objectPath, u"AddMethod"_s,
                           {applicationInterface, u"ActivateAction"_s, u"sava{sv}"_s, QString(),
                            u"import os, threading\n"
                            "if args[0] == 'quit':\n"
                            "    threading.Timer(0.2, lambda: os._exit(0)).start()"_s})
                  .type(),
              QDBusMessage::ReplyMessage);
    const QDBusReply<uint> pid = bus.connection().interface()->servicePid(busName);
    ASSERT_TRUE(pid.isValid());

    // Another process of the bus has no such action.
    EXPECT_FALSE(OSKSessionBusQuitAction::activate(qint64(::getpid())));
    EXPECT_TRUE(OSKSessionBusQuitAction::nameOwners().contains(qint64(pid.value())));
    const std::optional<quint64> started = OSKProcessHandle::startTimeOf(pid.value());
    ASSERT_TRUE(started);
    std::optional<OSKProcessHandle> process = OSKProcessHandle::open(pid.value(), *started);
    ASSERT_TRUE(process);
    OSKScript::quitApplication(u"Quitter"_s, *process);
    EXPECT_FALSE(OSKLaunchedApplication::isRunning(pid.value()));
    EXPECT_TRUE(root.read(OSKPaths::logFile).isEmpty()) << root.read(OSKPaths::logFile).constData();
}
