#include "BezelWindow.h"

#include "BezelCoordinates.h"
#include "BezelView.h"
#include "BezelWindowController.h"

#include "foundation/OSKUserDefaults.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

BezelWindow::BezelWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    // Whatever style was asked, the panel is borderless; it stays up while another application is active.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setAutoFillBackground(false);
    _view = new BezelView(this);
    _view->setObjectName(QStringLiteral("view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    _fade = new QPropertyAnimation(this, "windowOpacity", this);
    _fade->setDuration(fadeDurationMs);
    connect(_fade, &QPropertyAnimation::finished, this, [this] {
        if (_closing) {
            setWindowOpacity(0.0);
            _closing = false;
            QWidget::close();
        } else {
            setWindowOpacity(1.0);
        }
    });
}

void BezelWindow::setWindowController(BezelWindowController *controller)
{
    _controller = controller;
}

void BezelWindow::awakeFromNib()
{
    if (_imageView) {
        auto *alpha = new QGraphicsOpacityEffect(_imageView);
        alpha->setOpacity(0.5);
        _imageView->setGraphicsEffect(alpha);
    }
    if (_redLabel)
        _redLabel->setStyleSheet(QStringLiteral("color: red;"));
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
    if (parts.size() != 4)
        return std::nullopt;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return std::nullopt;
    const QRectF frame(parts.at(0).toDouble(), parts.at(1).toDouble(), parts.at(2).toDouble(),
                       parts.at(3).toDouble());
    return BezelCoordinates::toQt(frame, screen->geometry());
}

void BezelWindow::saveFrame()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (_frameAutosaveName.isEmpty() || !screen)
        return;
    // "x y width height" from the bottom left of the screen, the platform's own form.
    const QRectF frame = BezelCoordinates::fromQt(geometry(), screen->geometry());
    OSKUserDefaults &defaults = OSKUserDefaults::standardUserDefaults();
    defaults.setObject(
        QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
        frameKeyPrefix + _frameAutosaveName);
    defaults.synchronize();
}

void BezelWindow::showWithMainMessage(const QString &mainMessage, const std::optional<QString> &alertMessage,
                                      const std::optional<QString> &leftButtonTitle,
                                      const QString &rightButtonTitle, Completion leftCompletion,
                                      Completion rightCompletion)
{
    if (_leftButton) {
        _leftButton->setVisible(leftButtonTitle.has_value());
        if (leftButtonTitle)
            _leftButton->setText(*leftButtonTitle);
    }
    if (_rightButton)
        _rightButton->setText(rightButtonTitle);
    if (_redLabel) {
        _redLabel->setVisible(alertMessage.has_value());
        if (alertMessage)
            _redLabel->setText(*alertMessage);
    }
    if (_mainLabel)
        _mainLabel->setText(mainMessage);
    fitButtonsToTitles();
    _leftButtonCompletion = std::move(leftCompletion);
    _rightButtonCompletion = std::move(rightCompletion);
    if (_controller)
        _controller->showWindow();
}

// The interface file's buttons hold short titles; a longer one ("Télécharger maintenant") would be cut.
// They widen leftwards, keeping the right edge and the gap between them where the file puts them.
void BezelWindow::fitButtonsToTitles()
{
    if (!_rightButton)
        return;
    if (_rightButtonDesign.isNull()) {
        _rightButtonDesign = _rightButton->geometry();
        if (_leftButton)
            _leftButtonDesign = _leftButton->geometry();
    }
    QRect right = _rightButtonDesign;
    right.setLeft(right.right() + 1 - std::max(right.width(), _rightButton->sizeHint().width()));
    _rightButton->setGeometry(right);
    if (_leftButton) {
        const int gap = _rightButtonDesign.left() - _leftButtonDesign.right() - 1;
        QRect left = _leftButtonDesign;
        left.setWidth(std::max(left.width(), _leftButton->sizeHint().width()));
        left.moveRight(right.left() - 1 - gap);
        _leftButton->setGeometry(left);
    }
}

QRect BezelWindow::placedFrame(BezelWindowType type, const QSize &size, const QRect &screen)
{
    if (type == BezelWindowType::update) {
        // Top-left corner at (S.width - 30 - W.width, S.height - 22 - 30 - 130) from the bottom left.
        const double x = screen.width() - margin - size.width();
        const double top = screen.height() - topBarHeight - margin - updateOffset;
        return BezelCoordinates::toQt(QRectF(x, top - size.height(), size.width(), size.height()), screen);
    }
    QRect centred(QPoint(), size);
    centred.moveCenter(screen.center());
    return centred;
}

void BezelWindow::makeKeyAndOrderFront()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect screenFrame = screen->geometry();
        const QSize size =
            geometry().size().isValid() && !geometry().size().isEmpty() ? geometry().size() : sizeHint();
        const bool onScreen = screenFrame.contains(QRect(geometry().topLeft(), size));
        const bool saved = savedFrame().has_value();
        if (!(onScreen && saved))
            setGeometry(placedFrame(_bezelType, size, screenFrame));
    }
    _closing = false;
    _fade->stop();
    setWindowOpacity(0.0);
    show();
    raise();
    activateWindow();
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->start();
}

void BezelWindow::closeBezel()
{
    _fade->stop();
    _closing = true;
    _fade->setStartValue(windowOpacity());
    _fade->setEndValue(0.0);
    _fade->start();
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
