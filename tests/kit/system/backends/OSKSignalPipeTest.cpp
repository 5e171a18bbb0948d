/*
 * Drives OSKSignalPipe with real signals that the test process sends to itself with
 * kill(getpid()), then polls with waitUntil until the received signals have come in. The first
 * test stacks two pipes on SIGTERM and checks three things: only the newest pipe gets the signal,
 * the survivor keeps getting it whichever pipe is destroyed first, and the original disposition
 * comes back only once both are gone. The second test shows that pipes watching different signals
 * each get only their own.
 */
#include "system/backends/OSKSignalPipe.h"

#include "EventLoopWait.h"

#include <QList>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <unistd.h>

// The test's own process takes the signals: were SIGTERM's default action given back too early, the
// process would end here.

namespace {

// Passing nullptr as the new action makes sigaction only report the installed disposition, so
// reading it changes nothing.
struct sigaction currentAction(int signalNumber)
{
    // Value-initialised, so the returned struct is fully defined even if the query fails.
    struct sigaction action
    {};
    ::sigaction(signalNumber, nullptr, &action);
    return action;
}

} // namespace

TEST(OSKSignalPipe, TheNewestLivePipeGetsTheSignalWhateverOrderPipesGoIn)
{
    // Taken before any pipe exists, so the later comparisons show whether the pipes put back
    // exactly what was there.
    const struct sigaction original = currentAction(SIGTERM);
    // Two passes cover both destruction orders, each with fresh pipes and lists.
    for (const bool olderGoesFirst : {true, false}) {
        SCOPED_TRACE(olderGoesFirst ? "older pipe destroyed first" : "newer pipe destroyed first");
        auto older = std::make_unique<OSKSignalPipe>();
        auto newer = std::make_unique<OSKSignalPipe>();
        QList<int> olderReceived, newerReceived;
        QObject::connect(older.get(), &OSKSignalPipe::received, [&](int n) { olderReceived.append(n); });
        QObject::connect(newer.get(), &OSKSignalPipe::received, [&](int n) { newerReceived.append(n); });
        ASSERT_TRUE(older->watch(SIGTERM));
        ASSERT_TRUE(newer->watch(SIGTERM));

        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        ASSERT_TRUE(waitUntil([&] { return newerReceived == QList<int>{SIGTERM}; }));
        EXPECT_TRUE(olderReceived.isEmpty());

        // References pick the pipe to destroy and the survivor. When the older one goes, the
        // survivor is newer with one SIGTERM already received, so receivedBefore is 1 and the next
        // signal must land at index 1. In the other order it is 0.
        std::unique_ptr<OSKSignalPipe> &goes = olderGoesFirst ? older : newer;
        std::unique_ptr<OSKSignalPipe> &stays = olderGoesFirst ? newer : older;
        QList<int> &staysReceived = olderGoesFirst ? newerReceived : olderReceived;
        const qsizetype receivedBefore = staysReceived.size();
        goes.reset();
        // Checked before the kill: if the default action were back here, the next SIGTERM would
        // end the whole test run.
        EXPECT_NE(currentAction(SIGTERM).sa_handler, original.sa_handler);
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return staysReceived.size() == receivedBefore + 1; }));
        EXPECT_EQ(staysReceived.value(receivedBefore), SIGTERM);

        stays.reset();
        EXPECT_EQ(currentAction(SIGTERM).sa_handler, original.sa_handler);
    }
}

// Each pipe gets the signals it watches, not those another, newer pipe watches.
TEST(OSKSignalPipe, SignalsGoToThePipesWatchingThem)
{
    OSKSignalPipe terminations;
    OSKSignalPipe hangUps;
    QList<int> terminationsReceived, hangUpsReceived;
    QObject::connect(&terminations, &OSKSignalPipe::received, [&](int n) { terminationsReceived.append(n); });
    QObject::connect(&hangUps, &OSKSignalPipe::received, [&](int n) { hangUpsReceived.append(n); });
    ASSERT_TRUE(terminations.watch(SIGTERM));
    ASSERT_TRUE(hangUps.watch(SIGHUP));

    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    // Waiting for both counts lets the two signals arrive in either order.
    EXPECT_TRUE(waitUntil([&] { return terminationsReceived.size() == 1 && hangUpsReceived.size() == 1; }));
    EXPECT_EQ(terminationsReceived, QList<int>{SIGTERM});
    EXPECT_EQ(hangUpsReceived, QList<int>{SIGHUP});
}
