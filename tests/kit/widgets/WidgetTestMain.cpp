#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

// Widgets need a QApplication, and pictures a display that is the same everywhere: the offscreen
// platform's 800 x 600 screen.
int main(int argc, char **argv)
{
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nor the caller's session bus: the widgets need none.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
