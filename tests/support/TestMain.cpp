#include <QCoreApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

// Tests run with an application object, so that event loops, timers and D-Bus work as in the programs.
int main(int argc, char **argv)
{
    // A fixed language, so that localization and formats do not depend on who runs the tests.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
