/*
 * A flat QPushButton that paints its own pill. Enter, leave, press and release set the state, and
 * paintEvent picks the fill and border colours from it. Text is drawn centred in the text colour.
 */
#include "widgets/OSKButton.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

OSKButton::OSKButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setFlat(true);
}

QSize OSKButton::sizeHint() const
{
    return QPushButton::sizeHint() + QSize(20, 0);
}

void OSKButton::setTextColor(const QColor &color)
{
    _textColor = color;
    update();
}

void OSKButton::setButtonState(int state)
{
    _buttonState = state;
    update();
}

bool OSKButton::isMainButton() const
{
    return shortcut() == QKeySequence(Qt::Key_Return) || isDefault();
}

QColor OSKButton::backgroundColor(int state) const
{
    switch (state) {
    case Normal:
        // At rest the main button is darker (0.6 alpha against 0.4). Any unknown state returns an
        // invalid colour, which paintEvent skips.
        return QColor::fromRgbF(0, 0, 0, isMainButton() ? 0.6f : 0.4f);
    case MouseInside:
        return QColor::fromRgbF(1, 1, 1, 0.5f);
    case Pressed:
        return QColor::fromRgbF(0, 0, 0, 1.0f);
    default:
        return {};
    }
}

QColor OSKButton::borderColor(int state)
{
    switch (state) {
    case MouseInside:
        return Qt::black;
    case Pressed:
        return Qt::transparent;
    default:
        return Qt::white;
    }
}

void OSKButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline is inset by half the border width so the stroke, centred on the path, stays
    // inside the widget and is not clipped.
    const QRectF pill =
        QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    // A radius of half the height turns both short ends into full semicircles.
    const double radius = height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    const QColor background = backgroundColor(_buttonState);
    if (background.isValid())
        painter.fillPath(path, background);
    const QColor border = borderColor(_buttonState);
    // The pressed state's transparent border has alpha 0, so no stroke is drawn at all.
    if (border.alpha() > 0)
        painter.strokePath(path, QPen(border, borderWidth));
    painter.setPen(_textColor);
    painter.setFont(font());
    // TextShowMnemonic turns "&" into an underlined access key rather than drawing it.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

void OSKButton::enterEvent(QEnterEvent *event)
{
    setButtonState(MouseInside);
    QPushButton::enterEvent(event);
}

void OSKButton::leaveEvent(QEvent *event)
{
    setButtonState(Normal);
    QPushButton::leaveEvent(event);
}

void OSKButton::mousePressEvent(QMouseEvent *event)
{
    setButtonState(Pressed);
    QPushButton::mousePressEvent(event);
}

void OSKButton::mouseReleaseEvent(QMouseEvent *event)
{
    setButtonState(Normal);
    QPushButton::mouseReleaseEvent(event);
}
