#include "ActionPlugInTest.h"

#include "foundation/OSKPaths.h"
#include "foundation/TLScheduleKeys.h"
#include "system/OSKKeyManager.h"
#include "system/backends/OSKKeyEventPoster.h"
#include "system/backends/OSKUinputKeyEventPoster.h"

#include <optional>

namespace {

// Stands in for uinput, which would type into the machine that runs the tests.
class FakeKeyEventPoster : public OSKKeyEventPoster
{
public:
    explicit FakeKeyEventPoster(QList<std::pair<int, QByteArray>> *posted)
        : _posted(posted)
    {}
    tl::expected<void, QString> open() override
    {
        _open = true;
        return {};
    }
    bool isOpen() const override { return _open; }
    int handle() const override { return _open ? 5 : -1; }
    tl::expected<void, QString> post(int eventType, const QByteArray &record) override
    {
        _posted->append({eventType, record});
        return {};
    }

private:
    QList<std::pair<int, QByteArray>> *_posted;
    bool _open = false;
};

class TLWakeUpDaemonPlugInTest : public ActionPlugInTest
{
protected:
    void TearDown() override
    {
        OSKKeyManager::setEventPoster(nullptr);
        ActionPlugInTest::TearDown();
    }
};

} // namespace

// A wake entry needs its wake event unless it says 0; a power-on only on an exact 1.
TEST_F(TLWakeUpDaemonPlugInTest, AWakeIsNeededUnlessTheEntryTurnsItOff)
{
    struct Case
    {
        const char *what;
        std::optional<QVariantMap> parameters;
        bool needsWakeUp;
        bool needsStartup;
    };
    const QString wake = TLScheduleKeys::needsWakeUp;
    const QString startup = TLScheduleKeys::needsStartup;
    const Case cases[] = {
        {"no parameter dictionary", std::nullopt, true, false},
        {"no parameters", QVariantMap(), true, false},
        {"wake 0", QVariantMap{{wake, 0}}, false, false},
        {"wake false", QVariantMap{{wake, false}}, false, false},
        {"wake \"0\"", QVariantMap{{wake, QStringLiteral("0")}}, false, false},
        {"wake 1", QVariantMap{{wake, 1}}, true, false},
        {"wake 2", QVariantMap{{wake, 2}}, true, false},
        {"startup 1", QVariantMap{{startup, 1}}, true, true},
        {"startup \"1\", wake 0", QVariantMap{{startup, QStringLiteral("1")}, {wake, 0}}, false, true},
        {"startup 2", QVariantMap{{startup, 2}}, true, false},
    };
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("WakeUp"));
    ASSERT_NE(plugIn, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        plugIn->setParameters(c.parameters);
        EXPECT_EQ(plugIn->needsWakeUp(), c.needsWakeUp);
        EXPECT_EQ(plugIn->needsStartup(), c.needsStartup);
    }
}

TEST_F(TLWakeUpDaemonPlugInTest, ActingPostsTheActivityKey)
{
    QList<std::pair<int, QByteArray>> posted;
    OSKKeyManager::setEventPoster(std::make_unique<FakeKeyEventPoster>(&posted));
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("WakeUp"));
    ASSERT_NE(plugIn, nullptr);

    plugIn->actInDaemon();
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0].first, OSKKeyManager::systemDefinedEventType);
    // The auxiliary key 255, as after a wake announced by the system.
    EXPECT_EQ(posted[0].second, OSKKeyManager::auxKeyRecord(255));
    EXPECT_TRUE(log().isEmpty()) << log().constData();
}

// The temporary root has no uinput device: the wake goes on, and the log says why no key came.
TEST_F(TLWakeUpDaemonPlugInTest, WithoutUinputActingIsLoggedAndSurvived)
{
    OSKKeyManager::setEventPoster(std::make_unique<OSKUinputKeyEventPoster>());
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("WakeUp"));
    ASSERT_NE(plugIn, nullptr);

    plugIn->actInDaemon();
    plugIn->actInDaemon();
    const QByteArray expected = "OSKKeyManager: open(" + root.file(OSKPaths::uinputDevice).toUtf8() +
                                ") (No such file or directory) failed";
    EXPECT_EQ(log().count(expected), 2) << log().constData();
}

// The key needs the daemon's uinput device: the daemon keeps the action rather than have the agent hand it
// back.
TEST_F(TLWakeUpDaemonPlugInTest, TheConsoleUsersAgentIsNotAskedToWake)
{
    ASSERT_NO_FATAL_FAILURE(startConsoleAgent());
    if (IsSkipped())
        return;
    std::unique_ptr<TLDaemonPlugIn> plugIn = daemonSide(QStringLiteral("WakeUp"));
    ASSERT_NE(plugIn, nullptr);
    plugIn->setCalendarDate(QDateTime::currentDateTime());

    EXPECT_FALSE(plugIn->actInUserAgentNow());
    EXPECT_TRUE(agentRequests().isEmpty()) << qPrintable(agentRequests().join(u' '));
}
