/*
 * Checks that TLUpdateChecker sends no request while NetworkManager reports no connectivity, and
 * sends one once it reports global connectivity. python-dbusmock's networkmanager template runs on
 * a private system bus, and Qt's QNetworkInformation is made to use its networkmanager backend.
 * The update server listens on a non-loopback address of this machine, named in the root's
 * Info.plist together with the port and the certificate authority. Each state change is written to
 * the mock's State property, then the test waits until QNetworkInformation reports the matching
 * reachability before it calls the checker, so each check sees the state just set.
 */
#include "update/TLUpdateChecker.h"

#include "EventLoopWait.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"
#include "TestUpdateServer.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/backends/OSKNetworkReachability.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString networkManager = u"org.freedesktop.NetworkManager"_s;
const QString managerPath = u"/org/freedesktop/NetworkManager"_s;
// State values written to the mock manager. The waits below show that Qt maps 20 to Disconnected
// and 70 to Online.
constexpr uint disconnected = 20;
constexpr uint connectedGlobal = 70;

// An address of this machine that is not loopback, which only the network's state decides about.
std::optional<QHostAddress> outsideAddress()
{
    // Returns the first IPv4 address that is neither loopback nor link-local. IPv6 addresses are
    // never chosen.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback() &&
            !address.isLinkLocal())
            return address;
    }
    // With no such address the test skips rather than fails.
    return std::nullopt;
}

} // namespace

// The network state comes from NetworkManager (python-dbusmock's on a private system bus); the server
// listens on an outside address of this machine, so that only that state can hold the request back.
TEST(TLUpdateCheckerNetworkStateTest, SendsNothingWhileTheNetworkIsDown)
{
    const std::optional<QHostAddress> address = outsideAddress();
    if (!address)
        GTEST_SKIP() << "this machine has no address outside loopback";
    PrivateDBus bus(PrivateDBus::Role::SystemBus);
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(bus.startTemplate(u"networkmanager"_s, networkManager));
    TestUpdateServer server(address->toString());
    // A port of 0 means the server could not listen, and problem() says why.
    ASSERT_NE(server.port(), 0) << server.problem().toStdString();
    // Announces build 300 against the installed 241, so a check that does get through stores
    // "3.0".
    server.answer(200, R"({"Latest Version Number": 300, "Latest Version String": "3.0"})");

    TemporaryRoot root;
    const QString infoPlist = OSKPaths::applicationBundle + u"/Contents/Info.plist"_s;
    ASSERT_TRUE(root.makeParent(infoPlist));
    ASSERT_TRUE(
        OSKPropertyList::writeFile(QVariantMap{{u"CFBundleShortVersionString"_s, u"2.4.1"_s},
                                               {u"CFBundleVersion"_s, u"241"_s},
                                               {TLUpdateChecker::updateHostKey, address->toString()},
                                               {TLUpdateChecker::updatePortKey, qint64(server.port())},
                                               {TLUpdateChecker::updateCAFileKey, server.authorityFile()}},
                                   root.file(infoPlist), {}));

    // Must run before instance() is read. The backend assertion guarantees that reachability comes
    // from the mock rather than from the host's real network.
    OSKNetworkReachability::prepareNetworkInformation();
    ASSERT_NE(QNetworkInformation::instance(), nullptr);
    ASSERT_EQ(QNetworkInformation::instance()->backendName(), u"networkmanager"_s);
    // Polls until Qt has taken in the property change, because the update arrives asynchronously
    // over the bus.
    const auto reachabilityIs = [](QNetworkInformation::Reachability reachability) {
        return waitUntil([&] { return QNetworkInformation::instance()->reachability() == reachability; },
                         30000);
    };
    TLUpdateChecker checker(std::make_unique<OSKNetworkReachability>());

    ASSERT_TRUE(bus.setProperty(networkManager, managerPath, networkManager, u"State"_s, disconnected));
    ASSERT_TRUE(reachabilityIs(QNetworkInformation::Reachability::Disconnected));
    // The update fails while disconnected, and the empty request list shows the checker stopped
    // before contacting the server.
    EXPECT_FALSE(checker.updateLatestVersionDictionary());
    EXPECT_TRUE(server.requests().isEmpty());

    ASSERT_TRUE(bus.setProperty(networkManager, managerPath, networkManager, u"State"_s, connectedGlobal));
    ASSERT_TRUE(reachabilityIs(QNetworkInformation::Reachability::Online));
    // The same checker, with the same Info.plist, succeeds once online, and exactly one request
    // reaches the server.
    EXPECT_TRUE(checker.updateLatestVersionDictionary());
    EXPECT_EQ(checker.latestVersion(), u"3.0"_s);
    EXPECT_EQ(server.requests().size(), 1);
}
