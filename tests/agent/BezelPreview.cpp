// Shows one of the agent's panels, filled as the caller says, until it is closed or killed: for the
// screenshots, and for a look at a panel without waiting for the agent to need it.
//
//   BezelPreview <interface file> simple|update <message> [<alert> <left title>] <right title>
#include "BezelWindow.h"
#include "BezelWindowController.h"

#include <QApplication>
#include <QPropertyAnimation>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    if (arguments.size() != 4 && arguments.size() != 6) {
        std::fputs("usage: BezelPreview <interface file> simple|update <message> [<alert> <left>] <right>\n",
                   stderr);
        return 2;
    }
    BezelWindowController controller(arguments.at(0));
    BezelWindow *window = controller.window();
    window->setBezelType(arguments.at(1) == QLatin1String("update") ? BezelWindowType::update
                                                                    : BezelWindowType::simple);
    const bool full = arguments.size() == 6;
    window->showWithMainMessage(
        arguments.at(2), full ? std::optional(arguments.at(3)) : std::nullopt,
        full ? std::optional(arguments.at(4)) : std::nullopt, arguments.last(),
        [window] { window->closeBezel(); }, [window] { window->closeBezel(); });
    QObject::connect(window->fadeAnimation(), &QAbstractAnimation::finished, &application, [window] {
        if (!window->isVisible())
            QCoreApplication::quit();
    });
    return application.exec();
}
