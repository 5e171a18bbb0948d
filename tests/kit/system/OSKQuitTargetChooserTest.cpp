#include "system/OSKQuitTargetChooser.h"

#include <gtest/gtest.h>

// Which process an entry reaches and which windows its quit closes, from what was established about
// each: only the console session's processes, the window's or bus name's owner before a lower pid, and
// never a window whose owner is unknown.
namespace {

using Candidate = OSKQuitTargetChooser::Candidate;
using Window = OSKQuitTargetChooser::Window;

struct Choice
{
    const char *name;
    QList<Candidate> candidates;
    QSet<qint64> windowOwners;
    QSet<qint64> busNameOwners;
    std::optional<qint64> chosen;
};

void PrintTo(const Choice &choice, std::ostream *out)
{
    *out << choice.name;
}

class OSKQuitTargetChooserChoice : public testing::TestWithParam<Choice>
{};

} // namespace

TEST_P(OSKQuitTargetChooserChoice, TakesTheSessionsProcessBehindTheApplication)
{
    EXPECT_EQ(OSKQuitTargetChooser::choose(GetParam().candidates, GetParam().windowOwners,
                                           GetParam().busNameOwners),
              GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OSKQuitTargetChooserChoice,
    testing::Values(
        Choice{"alone in the session", {{400, true}}, {}, {}, 400},
        Choice{"the window's owner, not a lower helper", {{400, true}, {500, true}}, {500}, {}, 500},
        Choice{"the bus name's owner, not a lower helper", {{400, true}, {500, true}}, {}, {500}, 500},
        Choice{"a window before a bus name", {{400, true}, {500, true}}, {500}, {400}, 500},
        Choice{
            "another session's process, even with a window", {{300, false}, {400, true}}, {300}, {300}, 400},
        Choice{"nothing of the session", {{300, false}, {301, false}}, {300}, {}, std::nullopt},
        Choice{"init is never taken", {{1, true}}, {1}, {}, std::nullopt},
        Choice{"no candidate", {}, {}, {}, std::nullopt}));

// A window of unknown owner names no process, by its class either.
TEST(OSKQuitTargetChooser, ClosesOnlyWindowsKnownToBeTheProcesss)
{
    const QList<Window> windows{{0x100, 400, {QStringLiteral("viewer"), QStringLiteral("Viewer")}},
                                {0x200, std::nullopt, {QStringLiteral("viewer"), QStringLiteral("Viewer")}},
                                {0x300, 401, {QStringLiteral("xterm"), QStringLiteral("XTerm")}},
                                {0x400, 400, {}}};
    EXPECT_EQ(OSKQuitTargetChooser::windowsOf(windows, 400), (QList<quint32>{0x100, 0x400}));
    EXPECT_TRUE(OSKQuitTargetChooser::windowsOf(windows, 402).isEmpty());
    EXPECT_EQ(OSKQuitTargetChooser::ownersOf(windows), (QSet<qint64>{400, 401}));
    EXPECT_EQ(OSKQuitTargetChooser::ownersOfClass(windows, QStringLiteral("Viewer")), (QSet<qint64>{400}));
    EXPECT_EQ(OSKQuitTargetChooser::ownersOfClass(windows, QStringLiteral("xterm")), (QSet<qint64>{401}));
    EXPECT_TRUE(OSKQuitTargetChooser::ownersOfClass(windows, {}).isEmpty());
}

// A process outside every login session counts as the desktop's application only in a scope that the
// user's own service manager made for a launched application; background services, another user's
// manager, a scope nested under one, and the old hierarchies' lines do not.
TEST(OSKQuitTargetChooser, TakesOnlyTheUsersLaunchedApplicationScopesOutsideSessions)
{
    const struct
    {
        QByteArray groups;
        bool application;
    } cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-xclock-4242.scope\n", true},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.dolphin@a1.scope", true},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/xdg-document-portal.service\n", false},
        {"0::/user.slice/user-1000.slice/user@1000.service/session.slice/dbus.service\n", false},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/run-r1234.scope\n", false},
        {"0::/user.slice/user-1001.slice/user@1001.service/app.slice/app-gnome-xclock-4242.scope\n", false},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-a.scope/inner.scope\n", false},
        {"1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-a.scope\n", false},
        {"0::/system.slice/cron.service\n", false},
        {"", false},
    };
    for (const auto &[groups, application] : cases)
        EXPECT_EQ(OSKQuitTargetChooser::isDesktopApplicationGroup(groups, 1000), application)
            << groups.data();
}
