#include "TLUserAgentController.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Panels are placed by the agent; under Wayland a client cannot place its windows, so the agent
    // runs through XWayland when the session offers both.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    TLUserAgentController controller;
    controller.awakeFromNib();
    return application.exec();
}
