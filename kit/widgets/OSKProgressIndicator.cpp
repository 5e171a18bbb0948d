/*
 * Runs a pie-chart countdown. The setters store a value and repaint. A single-shot timer drives
 * animate, which lowers the value by the interval and re-arms the timer while the value stays
 * above zero. paintEvent turns handAngle into a white sector, a grey remainder and a hand line.
 */
#include "widgets/OSKProgressIndicator.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

OSKProgressIndicator::OSKProgressIndicator(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    _timerToRefresh.setSingleShot(true);
    connect(&_timerToRefresh, &QTimer::timeout, this, &OSKProgressIndicator::animate);
}

void OSKProgressIndicator::setMaxValue(float maxValue)
{
    _maxValue = maxValue;
    update();
}

void OSKProgressIndicator::setFloatValue(float value)
{
    _value = value;
    update();
}

void OSKProgressIndicator::startAnimation()
{
    _timerToRefresh.start(int(std::lround(_animationDelay * 1000)));
}

void OSKProgressIndicator::animate()
{
    setFloatValue(_value - _intervalValue);
    // With a value of 30 and a step of 1, the value reaches 0 after 30 steps and the timer stops;
    // a step that jumps past 0 also stops it.
    if (_value > 0)
        _timerToRefresh.start(int(std::lround(_animationDelay * 1000)));
    else
        _timerToRefresh.stop();
}

double OSKProgressIndicator::handAngle() const
{
    if (_maxValue <= 0)
        return 90;
    // A value outside 0..maximum draws as an empty or a full pie rather than a wrapped one.
    const float share = std::clamp(_value / _maxValue, 0.0f, 1.0f);
    // A value of 15 out of 30 gives a share of 0.5 and an angle of 270, so the hand points at six
    // o'clock.
    return double(share * 360.0f + 90.0f);
}

void OSKProgressIndicator::paintEvent(QPaintEvent *)
{
    // The default maximum of -1 lands here, so nothing is drawn until a positive maximum is set.
    if (_maxValue <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole view, not just the part to repaint, so that a partial repaint draws the same pie.
    const QRectF bounds(rect());
    const QPointF centre = bounds.center();
    const double radius = std::min(bounds.width(), bounds.height()) / 2;
    const QRectF disc(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    const double angle = handAngle();
    const double sweep = angle - 90;

    if (sweep > 0) {
        QPainterPath white(centre);
        // Qt's positive sweep runs counter-clockwise from twelve o'clock (90 degrees). The grey
        // arc below goes the other way from the same start to cover the remainder, e.g. a share of
        // 0.25 gives 90 degrees white and 270 grey.
        white.arcTo(disc, 90, sweep);
        white.closeSubpath();
        painter.fillPath(white, QColor::fromRgbF(1, 1, 1, 0.8f));
    }
    if (sweep < 360) {
        QPainterPath grey(centre);
        grey.arcTo(disc, 90, -(360 - sweep));
        grey.closeSubpath();
        painter.fillPath(grey, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.8f));
    }

    // Qt's y grows downwards: the hand's upward component is subtracted.
    const double radians = angle / 57.296;
    const QPointF tip(centre.x() + std::cos(radians) * radius, centre.y() - std::sin(radians) * radius);
    QPen hand(QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f), 1.0);
    hand.setCapStyle(Qt::RoundCap);
    painter.setPen(hand);
    painter.drawLine(centre, tip);
}
