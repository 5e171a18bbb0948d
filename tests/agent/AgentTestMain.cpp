#include <QApplication>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

// Widget tests run with a widget application, on the offscreen platform unless told otherwise, in the
// "C" locale unless TARNOLY_TEST_LOCALE names the desktop's language ("fr_FR").
int main(int argc, char **argv)
{
    const QByteArray locale = qgetenv("TARNOLY_TEST_LOCALE");
    if (locale.isEmpty() || locale == "C") {
        qputenv("LC_ALL", "C.UTF-8");
        qunsetenv("LANGUAGE");
    } else {
        qputenv("LC_ALL", locale + ".UTF-8");
        qputenv("LANGUAGE", locale);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Saved panel frames and other defaults go to a folder of the test's own, never the user's.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
