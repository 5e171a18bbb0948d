#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

// Widget tests run with a QApplication on the offscreen platform, which the shared test main does not
// make; compiled into each widget test in its place.
int main(int argc, char **argv)
{
    // A fixed language, so that localization and formats do not depend on who runs the tests.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
