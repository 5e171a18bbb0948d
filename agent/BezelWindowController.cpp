#include "BezelWindowController.h"

#include "BezelView.h"
#include "BezelWindow.h"

#include "foundation/OSKBundle.h"
#include "widgets/OSKUiInterfaceLoader.h"

#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QWidget>

Q_LOGGING_CATEGORY(lcBezel, "tarnoly.agent.bezel", QtWarningMsg)

BezelWindowController::BezelWindowController(QString interfacePath, QObject *parent)
    : QObject(parent)
    , _interfacePath(std::move(interfacePath))
{}

BezelWindowController::~BezelWindowController()
{
    delete _window.data();
}

BezelWindow *BezelWindowController::window()
{
    if (_window)
        return _window;
    auto *window = new BezelWindow;
    window->setWindowController(this);
    QString path = _interfacePath;
    if (path.isEmpty()) {
        if (const OSKBundle *bundle = OSKBundle::mainBundle())
            path = bundle->pathForResource(windowNibName, QStringLiteral("ui"));
    }
    QObject *content =
        path.isEmpty() ? nullptr : OSKUiInterfaceLoader::sharedInstance().load(path, window, window->view());
    if (auto *widget = qobject_cast<QWidget *>(content)) {
        auto *layout = new QVBoxLayout(window->view());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        window->resize(widget->size());
    } else {
        qCWarning(lcBezel) << "The panel's interface file could not be loaded:" << path;
    }
    window->awakeFromNib();
    _window = window;
    return window;
}

void BezelWindowController::showWindow()
{
    window()->makeKeyAndOrderFront();
}
