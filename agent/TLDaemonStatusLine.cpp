/*
 * Keeps the menu's daemon-status entry, a disabled action. Its text comes from the bundle's string
 * table, and its icon is either a twelve-frame spinner redrawn by a timer or a named image. show()
 * handles both cases: spinning starts the timer from the current frame, and not spinning stops it
 * and sets the image.
 */
#include "TLDaemonStatusLine.h"

#include "foundation/OSKBundle.h"
#include "widgets/OSKImageExtensions.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace {

constexpr int spinnerFrames = 12;
constexpr int spinnerFrameMs = 80;

// One frame of the spinning indicator: twelve spokes, the lit one turning.
QIcon spinnerIcon(int frame, const QColor &colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(8, 8);
    for (int spoke = 0; spoke < spinnerFrames; ++spoke) {
        QColor shade = colour;
        // Spoke s gets alpha ((s − frame + 12) mod 12 + 1) / 12: at frame 3, spoke 2 is fully
        // opaque and spoke 3 is at 1/12, so the lit spoke moves on by one each frame.
        shade.setAlphaF(float(((spoke - frame + spinnerFrames) % spinnerFrames + 1)) / float(spinnerFrames));
        painter.setPen(QPen(shade, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -7));
        painter.rotate(360.0 / spinnerFrames);
    }
    painter.end();
    QIcon icon(pixmap);
    // Also set as the disabled pixmap, since the entry is disabled and would otherwise be drawn
    // greyed.
    icon.addPixmap(pixmap, QIcon::Disabled);
    return icon;
}

} // namespace

TLDaemonStatusLine::TLDaemonStatusLine(const OSKBundle *bundle, QMenu *menu)
    : QObject(menu)
    , _bundle(bundle)
    , _action(new QAction(menu))
    , _spinner(new QTimer(this))
{
    _action->setEnabled(false);
    menu->addAction(_action);
    // Twelve frames of 80 ms make one turn every 960 ms.
    _spinner->setInterval(spinnerFrameMs);
    connect(_spinner, &QTimer::timeout, this, [this] {
        _spinnerFrame = (_spinnerFrame + 1) % spinnerFrames;
        _action->setIcon(spinnerIcon(_spinnerFrame, _colour));
    });
    showChecking(false);
}

void TLDaemonStatusLine::showChecking(bool spinning)
{
    show(checkingKey, QString(), spinning);
}

void TLDaemonStatusLine::showAnswer(bool answered)
{
    show(answered ? daemonUpKey : daemonDownKey,
         answered ? QStringLiteral("Available") : QStringLiteral("Unavailable"), false);
}

void TLDaemonStatusLine::setColour(const QColor &colour)
{
    // Only stored: the next spinner frame drawn takes it.
    _colour = colour;
}

void TLDaemonStatusLine::show(const QString &textKey, const QString &imageName, bool spinning)
{
    // Without a bundle the key itself is the text.
    _action->setText(_bundle ? _bundle->localizedString(textKey) : textKey);
    if (spinning) {
        _action->setIcon(spinnerIcon(_spinnerFrame, _colour));
        _spinner->start();
        return;
    }
    _spinner->stop();
    const QImage image = imageName.isEmpty() ? QImage() : OSKImageExtensions::imageNamed(imageName, _bundle);
    // A disabled entry keeps its image's colours all the same.
    QIcon icon;
    if (!image.isNull()) {
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Disabled);
    }
    _action->setIcon(icon);
}
