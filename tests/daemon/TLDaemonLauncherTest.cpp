#include "TLDaemonLauncher.h"

#include <gtest/gtest.h>

TEST(TLDaemonLauncher, StartsOnlyAsRootAndAlone)
{
    using Refusal = TLDaemonLauncher::Refusal;
    struct Case
    {
        uid_t euid;
        qsizetype instances;
        Refusal expected;
    };
    const Case cases[] = {
        {0, 1, Refusal::None},
        {0, 0, Refusal::None}, // a failed process scan counts nothing: start as if alone
        {0, 2, Refusal::AlreadyRunning},
        {501, 1, Refusal::NotRoot},
        {501, 3, Refusal::NotRoot}, // the root check comes first
    };
    for (const Case &c : cases)
        EXPECT_EQ(TLDaemonLauncher::checkStartup(c.euid, c.instances), c.expected)
            << c.euid << " " << c.instances;
}
