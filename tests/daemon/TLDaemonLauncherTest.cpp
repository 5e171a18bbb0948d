#include "TLDaemonLauncher.h"

#include <gtest/gtest.h>

TEST(TLDaemonLauncher, StartsOnlyAsRootAndAlone)
{
    using Refusal = TLDaemonLauncher::Refusal;
    struct Case
    {
        uid_t euid;
        QList<qint64> uids; // real uids of the processes named as the daemon, itself included
        Refusal expected;
    };
    const Case cases[] = {
        {0, {0}, Refusal::None},
        {0, {}, Refusal::None}, // a failed process scan counts nothing: start as if alone
        {0, {0, 0}, Refusal::AlreadyRunning},
        {0, {65534, 0, 1000}, Refusal::None}, // users' programs of that name are no daemon
        {0, {65534, 0, 0}, Refusal::AlreadyRunning},
        {501, {501}, Refusal::NotRoot},
        {501, {0, 0, 501}, Refusal::NotRoot}, // the root check comes first
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLDaemonLauncher::checkStartup(c.euid, c.uids), c.expected)
            << c.euid << " " << c.uids.size();
}
