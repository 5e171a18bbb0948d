#include "TLPaneHost.h"
#include "TLSingleInstance.h"
#include "TLWidgetMap.h"

#include "system/backends/OSKSignalPipe.h"

#include <QApplication>
#include <QSessionManager>

#include <csignal>

int main(int argc, char *argv[])
{
    // Sheets hang over the window where the window system lets a client place them: X11, through
    // XWayland where the session offers both.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnoly"));
    QApplication::setDesktopFileName(QStringLiteral("tarnoly"));

    TLSingleInstance instance;
    if (!instance.claim())
        return 0;

    // Before the pane publishes itself, so that whoever waits for that may ask for the map at once.
    TLWidgetMap::installIfRequested(&application);

    TLPaneHost host;
    if (!host.loadPane(TLPaneHost::defaultPanePath()))
        return 1;
    QObject::connect(&instance, &TLSingleInstance::raiseRequested, &host, &TLPaneHost::raise);

    // Whatever ends the application, the pane is left first. Leaving saves nothing: a signal cannot ask the
    // user, so changes not yet applied are dropped rather than saved unasked.
    OSKSignalPipe signalPipe;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        signalPipe.watch(signalNumber);
    QObject::connect(&signalPipe, &OSKSignalPipe::received, &application, [&host] {
        host.unselect();
        QApplication::quit();
    });
    // A session ending asks, as closing the window does, where the session manager lets it.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &host,
                     [&host](QSessionManager &manager) {
                         if (manager.allowsInteraction()) {
                             const bool mayClose = host.mayClose();
                             manager.release();
                             if (!mayClose) {
                                 manager.cancel();
                                 return;
                             }
                         }
                         host.unselect();
                     });
    QObject::connect(&application, &QApplication::aboutToQuit, &host, &TLPaneHost::unselect);

    host.show();
    return application.exec();
}
