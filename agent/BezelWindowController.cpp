/*
 * Creates its BezelWindow on the first call to window() and keeps it. The interface file, from the
 * given path or the main bundle's "BezelWindowController.ui", is loaded into the window's view,
 * laid out without margins, and the window is sized to it. awakeFromNib runs only once the file's
 * objects are attached. A failed load ends the process.
 */
#include "BezelWindowController.h"

#include "BezelView.h"
#include "BezelWindow.h"

#include "foundation/OSKBundle.h"
#include "widgets/OSKUiInterfaceLoader.h"

#include <QVBoxLayout>
#include <QWidget>

BezelWindowController::BezelWindowController(QString interfacePath, QObject *parent)
    : QObject(parent)
    , _interfacePath(std::move(interfacePath))
{}

BezelWindowController::~BezelWindowController()
{
    // The guarded pointer is null when the window is already gone, and deleting null does nothing.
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
    const tl::expected<QObject *, QString> content =
        path.isEmpty() ? tl::unexpected(QStringLiteral("no interface file"))
                       : OSKUiInterfaceLoader::sharedInstance().load(path, window, window->view());
    auto *widget = qobject_cast<QWidget *>(content.value_or(nullptr));
    // The file ships inside the agent: without it the installation is broken, and a panel without its
    // labels and buttons could tell the user nothing.
    if (!widget)
        qFatal("The panel's interface file could not be loaded: %s",
               qUtf8Printable(content ? QStringLiteral("%1 holds no widget").arg(path) : content.error()));
    auto *layout = new QVBoxLayout(window->view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    window->resize(widget->size());
    window->awakeFromNib();
    _window = window;
    return window;
}

void BezelWindowController::showWindow()
{
    window()->makeKeyAndOrderFront();
}
