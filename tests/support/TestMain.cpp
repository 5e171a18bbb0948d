#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run with an application object, so that event loops, timers and D-Bus work as in the programs.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
