/*
 * Builds the message panel: a borderless window whose content is a BezelView, with labels and
 * buttons attached from the interface file. Once a controller has loaded that file, awakeFromNib
 * styles the widgets and applies the frame saved for the panel's type. showWithMainMessage fills
 * the texts and completions and has the controller show the panel, and makeKeyAndOrderFront places
 * it. Frames are kept in the user defaults as four numbers from the bottom left, rewritten by
 * saveFrame on every drag step.
 */
#include "BezelWindow.h"

#include "BezelView.h"
#include "BezelWindowController.h"

#include "foundation/OSKUserDefaults.h"
#include "widgets/OSKBezelView.h"
#include "widgets/OSKScreenCoordinates.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

BezelWindow::BezelWindow(QWidget *parent)
    : OSKWindow(QRectF(), Borderless, parent)
{
    _view = new BezelView;
    _view->setObjectName(QStringLiteral("view"));
    setContentView(_view);
}

void BezelWindow::setWindowController(BezelWindowController *controller)
{
    _controller = controller;
}

void BezelWindow::awakeFromNib()
{
    OSKWindow::awakeFromNib();
    auto *alpha = new QGraphicsOpacityEffect(_imageView);
    alpha->setOpacity(0.5);
    _imageView->setGraphicsEffect(alpha);
    _redLabel->setStyleSheet(QStringLiteral("color: red;"));
    // The messages carry other parties' text, such as the update server's version string: never markup.
    _mainLabel->setTextFormat(Qt::PlainText);
    _redLabel->setTextFormat(Qt::PlainText);
    // Run last, after styling, so the frame saved for the current type is applied to the finished
    // window.
    setFrameAutosaveName(BezelWindowTypes::frameAutosaveName(_bezelType));
}

void BezelWindow::setBezelType(BezelWindowType type)
{
    _bezelType = type;
    setFrameAutosaveName(BezelWindowTypes::frameAutosaveName(type));
}

void BezelWindow::setFrameAutosaveName(const QString &name)
{
    _frameAutosaveName = name;
    // As the platform does when a window gets its autosave name: a saved frame is taken at once.
    if (const std::optional<QRect> saved = savedFrame())
        setGeometry(*saved);
}

std::optional<QRect> BezelWindow::savedFrame() const
{
    if (_frameAutosaveName.isEmpty())
        return std::nullopt;
    const QVariant value =
        OSKUserDefaults::standardUserDefaults().objectForKey(frameKeyPrefix + _frameAutosaveName);
    const QStringList parts = value.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A missing key, a non-string value or any count other than four means no saved frame; a part
    // that is not a number reads as 0, so "a 50 400 200" still gives a frame at x 0.
    if (parts.size() != 4)
        return std::nullopt;
    if (!QGuiApplication::primaryScreen())
        return std::nullopt;
    const QRectF frame(parts.at(0).toDouble(), parts.at(1).toDouble(), parts.at(2).toDouble(),
                       parts.at(3).toDouble());
    return OSKScreenCoordinates::toQt(frame).toRect();
}

void BezelWindow::saveFrame()
{
    if (_frameAutosaveName.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    // "x y width height" from the bottom left of the screen, the platform's own form.
    const QRectF frame = this->frame();
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        frameKeyPrefix + _frameAutosaveName);
    // BezelView calls this on every drag step, so each step writes the defaults at once.
    defaults.synchronize();
}

void BezelWindow::showWithMainMessage(const QString &mainMessage, const std::optional<QString> &alertMessage,
                                      const std::optional<QString> &leftButtonTitle,
                                      const QString &rightButtonTitle, Completion leftCompletion,
                                      Completion rightCompletion)
{
    // No left title hides the left button; the right button's visibility is not touched here.
    _leftButton->setVisible(leftButtonTitle.has_value());
    if (leftButtonTitle)
        _leftButton->setText(*leftButtonTitle);
    _rightButton->setText(rightButtonTitle);
    _redLabel->setVisible(alertMessage.has_value());
    if (alertMessage)
        _redLabel->setText(*alertMessage);
    _mainLabel->setText(mainMessage);
    // The titles are set first, so the buttons' size hints measure the new texts.
    fitButtonsToTitles();
    _leftButtonCompletion = std::move(leftCompletion);
    _rightButtonCompletion = std::move(rightCompletion);
    // Without a controller the panel is only filled, not shown.
    if (_controller)
        _controller->showWindow();
}

// The interface file's buttons hold short titles; a longer one ("Télécharger maintenant") would be cut.
// They widen leftwards, keeping the right edge and the gap between them where the file puts them.
void BezelWindow::fitButtonsToTitles()
{
    // Taken on the first call only, while the geometries are still the file's; later calls start
    // from them, so a shorter title brings a button back to its designed width, never below it.
    if (_rightButtonDesign.isNull()) {
        _rightButtonDesign = _rightButton->geometry();
        _leftButtonDesign = _leftButton->geometry();
    }
    QRect right = _rightButtonDesign;
    // With a designed right button spanning 300 to 379 and a size hint of 120, the left edge
    // becomes 379 + 1 − 120 = 260 and the right edge stays at 379.
    right.setLeft(right.right() + 1 - std::max(right.width(), _rightButton->sizeHint().width()));
    _rightButton->setGeometry(right);
    // With the left button designed to end at 289, the gap is 300 − 289 − 1 = 10, so in the
    // example above the left button ends at 260 − 1 − 10 = 249.
    const int gap = _rightButtonDesign.left() - _leftButtonDesign.right() - 1;
    QRect left = _leftButtonDesign;
    left.setWidth(std::max(left.width(), _leftButton->sizeHint().width()));
    left.moveRight(right.left() - 1 - gap);
    _leftButton->setGeometry(left);
}

QRect BezelWindow::placedFrame(BezelWindowType type, const QSize &size)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (type == BezelWindowType::update) {
        // Top-left corner at (S.width - 30 - W.width, S.height - 22 - 30 - 130) from the bottom left.
        const double x = screen.width() - margin - size.width();
        const double top = screen.height() - OSKBezelView::topMargin - margin - updateOffset;
        return OSKScreenCoordinates::toQt(QRectF(x, top - size.height(), size.width(), size.height()))
            .toRect();
    }
    QRect centred(QPoint(), size);
    centred.moveCenter(screen.center());
    return centred;
}

void BezelWindow::makeKeyAndOrderFront()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A window not yet sized, with an invalid or empty geometry, falls back to its size hint.
        const QSize size =
            geometry().size().isValid() && !geometry().size().isEmpty() ? geometry().size() : sizeHint();
        const bool onScreen = screen->geometry().contains(QRect(geometry().topLeft(), size));
        const bool saved = savedFrame().has_value();
        // The saved frame stays only when one exists and the panel there lies wholly on the main
        // screen; otherwise, such as a frame left on a screen now gone, the type's placement
        // replaces it.
        if (!(onScreen && saved))
            setGeometry(placedFrame(_bezelType, size));
    }
    OSKWindow::makeKeyAndOrderFront();
}

void BezelWindow::closeBezel()
{
    performClose();
}

void BezelWindow::leftButtonAction()
{
    if (_leftButtonCompletion)
        _leftButtonCompletion();
}

void BezelWindow::rightButtonAction()
{
    if (_rightButtonCompletion)
        _rightButtonCompletion();
}
