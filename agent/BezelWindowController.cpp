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
    const tl::expected<QObject *, QString> content =
        path.isEmpty() ? tl::unexpected(QStringLiteral("no interface file"))
                       : OSKUiInterfaceLoader::sharedInstance().load(path, window, window->view());
    if (auto *widget = qobject_cast<QWidget *>(content.value_or(nullptr))) {
        auto *layout = new QVBoxLayout(window->view());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(widget);
        window->resize(widget->size());
    } else {
        qCWarning(lcBezel) << "The panel's interface file could not be loaded:"
                           << (content ? QStringLiteral("%1 holds no widget").arg(path) : content.error());
    }
    window->awakeFromNib();
    _window = window;
    return window;
}

void BezelWindowController::showWindow()
{
    window()->makeKeyAndOrderFront();
}
