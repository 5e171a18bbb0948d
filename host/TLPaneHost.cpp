/*
 * Hosts the settings pane in a plain window. loadPane opens the bundle and loads its code. It
 * creates the class named under the principal-class key and checks that the object implements the
 * pane protocol. It then loads the interface file and wraps the pane's main view in a new window,
 * which this object's event filter watches. show selects the pane around showing the window, sized
 * to fit the screen and then moved to its saved frame. unselect saves that frame and leaves the
 * pane at most once, whether it is reached from an allowed close or from the destructor.
 */
#include "TLPaneHost.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKInterfaceLoader.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKUserDefaults.h"
#include "widgets/TLPrefPaneControllerProtocol.h"
#include "widgets/TLProductIcon.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHost, "tarnoly.host", QtWarningMsg)

namespace {

const QString paneName = QStringLiteral("Tarnoly.prefPane");
const QString principalClassKey = QStringLiteral("NSPrincipalClass");
const QString mainNibKey = QStringLiteral("NSMainNibFile");

} // namespace

TLPaneHost::TLPaneHost(QObject *parent)
    : QObject(parent)
{}

TLPaneHost::~TLPaneHost()
{
    // Leaving the pane comes first, so the frame is saved while the window still exists.
    unselect();
    // A QPointer turns null if its object was destroyed elsewhere, and deleting null does nothing.
    delete _window;
    delete _interfaceRoot;
    delete _paneObject;
}

QString TLPaneHost::defaultPanePath()
{
    // Without a main bundle, the path falls back to the resolved application bundle's resources
    // folder.
    if (const OSKBundle *application = OSKBundle::mainBundle())
        return application->resourcePath() + QLatin1Char('/') + paneName;
    return OSKPaths::resolve(OSKPaths::applicationBundle) + QStringLiteral("/Contents/Resources/") + paneName;
}

bool TLPaneHost::loadPane(const QString &panePath)
{
    // Every failure below logs and returns false, and members set before that point keep their
    // values.
    _bundle = OSKBundle::bundleWithPath(panePath);
    if (!_bundle) {
        qCWarning(lcHost) << "no settings pane at" << panePath;
        return false;
    }
    if (const tl::expected<void, QString> loaded = _bundle->load(); !loaded) {
        qCWarning(lcHost) << "the settings pane's code cannot be loaded:" << loaded.error();
        return false;
    }
    const QString className = _bundle->objectForInfoDictionaryKey(principalClassKey).toString();
    const OSKClass *principal = _bundle->classNamed(className);
    if (!principal) {
        qCWarning(lcHost) << "the settings pane defines no class" << className;
        return false;
    }
    _paneObject = principal->create();
    // dynamic_cast yields null when the created object does not implement the pane protocol, so
    // initWithBundle is only called on an object that does.
    _pane = dynamic_cast<TLPrefPaneControllerProtocol *>(_paneObject.data());
    if (!_pane || !_pane->initWithBundle(_bundle)) {
        qCWarning(lcHost) << "the settings pane's class" << className << "cannot be used as a pane";
        return false;
    }

    const QString nib = _bundle->objectForInfoDictionaryKey(mainNibKey).toString();
    // An empty path means no file with the "ui" extension was found under that name.
    const QString nibPath = _bundle->pathForResource(nib, QStringLiteral("ui"));
    OSKInterfaceLoader *loader = OSKInterfaceLoader::registeredLoader();
    if (!loader || nibPath.isEmpty()) {
        qCWarning(lcHost) << "the settings pane's interface file" << nib << "cannot be found";
        return false;
    }
    const tl::expected<QObject *, QString> root = loader->load(nibPath, _paneObject, nullptr);
    if (!root) {
        qCWarning(lcHost).noquote() << "the settings pane's interface file cannot be loaded:" << root.error();
        return false;
    }
    // qobject_cast leaves _interfaceRoot null if the interface's top object is not a widget.
    _interfaceRoot = qobject_cast<QWidget *>(*root);
    // awakeFromNib comes only after the interface loaded, so the pane's outlets are already
    // connected.
    _pane->awakeFromNib();

    _window = new QWidget;
    _window->setObjectName(QStringLiteral("TarnolyWindow"));
    _window->setWindowTitle(QStringLiteral("Tarnoly"));
    _window->setWindowIcon(TLProductIcon::icon());
    auto *layout = new QVBoxLayout(_window);
    // Adding the view to the layout reparents it into _window.
    layout->addWidget(_pane->mainView());
    _pane->mainView()->show();
    _pane->setTlPrefPaneWindow(_window);
    // The filter is installed last, so close events reach eventFilter only once the pane is fully
    // set up.
    _window->installEventFilter(this);
    return true;
}

void TLPaneHost::show()
{
    // Does nothing after a failed loadPane.
    if (!_pane || !_window)
        return;
    // willSelect runs before the window appears and didSelect after it; _selected then lets
    // unselect act once.
    _pane->willSelect();
    // adjustSize gives the preferred size, fitOnScreen caps it, and a saved frame may then replace
    // both.
    _window->adjustSize();
    fitOnScreen();
    restoreWindowFrame();
    _window->show();
    _pane->didSelect();
    _selected = true;
}

void TLPaneHost::raise()
{
    if (!_window)
        return;
    // showNormal brings a minimized window back before raising it.
    _window->showNormal();
    _window->raise();
    _window->activateWindow();
}

void TLPaneHost::unselect()
{
    if (!_selected || !_pane)
        return;
    // The flag is cleared first, so a second call (close event, then destructor) returns at once.
    _selected = false;
    saveWindowFrame();
    _pane->willUnselect();
}

void TLPaneHost::fitOnScreen()
{
    // A small or scaled screen (1440x900 at twice the size leaves 720x450) may be shorter than the
    // window would like: the table gives up rows rather than the padlock row going below the edge. The
    // window manager's title bar is not part of the window yet, so room is left for one.
    const QScreen *screen = _window->screen();
    if (!screen)
        return;
    const int titleBar = _window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, _window);
    // For example, 720x450 available with a title bar of 30 leaves 720x420, so a window wanting
    // 600x500 becomes 600x420. If the title bar is taller than the screen, room is invalid and the
    // window is not resized.
    const QSize room = screen->availableGeometry().size() - QSize(0, titleBar);
    if (room.isValid())
        _window->resize(_window->size().boundedTo(room));
}

void TLPaneHost::restoreWindowFrame()
{
    const QVariant saved = OSKUserDefaults::standardUserDefaults().objectForKey(windowFrameKey);
    // Nothing saved, or a value of another type, keeps the fitted size and the default position.
    if (saved.typeId() != QMetaType::QByteArray)
        return;
    if (!_window->restoreGeometry(saved.toByteArray())) {
        qCWarning(lcHost) << "the window's saved frame cannot be used";
        return;
    }
    // Qt only keeps a restored window within reach: on a screen that has shrunk since, part of it, and
    // the buttons at its foot, could still lie beyond the edge. The whole window is brought onto it.
    QScreen *screen = QGuiApplication::screenAt(_window->geometry().topLeft());
    if (!screen)
        screen = _window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = _window->geometry();
    // The size is capped first, so the moves below can fit the whole frame. For example, with
    // 1280x800 available, a 600x400 frame at 1000,600 ends at 680,400.
    frame.setSize(frame.size().boundedTo(available.size()));
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
    if (frame != _window->geometry())
        _window->setGeometry(frame);
}

void TLPaneHost::saveWindowFrame()
{
    if (!_window)
        return;
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.setObject(_window->saveGeometry(), windowFrameKey);
    // A failed write is only logged; the window still closes.
    if (!defaults.synchronize())
        qCWarning(lcHost) << "the window's frame cannot be kept in" << defaults.filePath();
}

bool TLPaneHost::mayClose()
{
    // Closing is allowed when the pane is not selected, when there is no pane, or when the pane's
    // shouldUnselect agrees.
    return !_selected || !_pane || _pane->shouldUnselect();
}

bool TLPaneHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window && event->type() == QEvent::Close) {
        // The pane may keep its window: the user cancelled, or changes could not be applied.
        if (!mayClose()) {
            event->ignore();
            // Ignoring the event and returning true keeps the close from reaching the window.
            return true;
        }
        // An allowed close leaves the pane now, so the destructor's later unselect does nothing.
        unselect();
    }
    // Every other event goes on to the base class unchanged.
    return QObject::eventFilter(watched, event);
}
