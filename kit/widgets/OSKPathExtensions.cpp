#include "widgets/OSKPathExtensions.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

// The shape is traced with y growing upwards, where "bottom-left" and counter-clockwise angles read
// naturally, then mirrored inside the rectangle into Qt's y-down space.
class UpwardTracer
{
public:
    explicit UpwardTracer(QPainterPath &path)
        : _path(path)
    {}

    void moveTo(qreal x, qreal y) { _path.moveTo(x, y); }
    void lineTo(qreal x, qreal y) { _path.lineTo(x, y); }
    void lineRelative(qreal dx, qreal dy) { _path.lineTo(_path.currentPosition() + QPointF(dx, dy)); }
    // An arc from `from` to `to` degrees counter-clockwise, joined by a straight line to the current point.
    void arc(qreal cx, qreal cy, qreal r, qreal from, qreal to)
    {
        // QPainterPath measures angles clockwise in a y-up reading, hence the negated angles.
        _path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), -from, -(to - from));
    }

private:
    QPainterPath &_path;
};

} // namespace

QPainterPath OSKPathExtensions::roundRectInRect(const QRectF &rect, float radius, unsigned int corners)
{
    const qreal x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height(), r = radius;
    const qreal ix = x + r, iy = y + r, iw = w - 2 * r, ih = h - 2 * r;
    QPainterPath upward;
    UpwardTracer t(upward);
    if (corners & bottomLeftCorner) {
        t.moveTo(x, y + r);
        t.arc(ix, iy, r, 180, 270);
    } else {
        t.moveTo(x, y);
    }
    if (corners & otherCorners) {
        t.lineRelative(iw, 0);
        t.arc(ix + iw, iy, r, 270, 360);
        t.lineRelative(0, ih);
        t.arc(ix + iw, iy + ih, r, 0, 90);
        t.lineRelative(-iw, 0);
        t.arc(ix, iy + ih, r, 90, 180);
    } else {
        t.lineTo(x + w, y);
        t.lineTo(x + w, y + h);
        t.lineTo(x, y + h);
    }
    upward.closeSubpath();
    // Mirror about the rectangle's horizontal middle: its y-up bottom becomes Qt's bottom (largest y).
    const QTransform mirror(1, 0, 0, -1, 0, 2 * y + h);
    return mirror.map(upward);
}

void OSKPathExtensions::linearEvaluator(const OSKGradientRecord &record, float t, float *out)
{
    for (int i = 0; i < 4; ++i)
        out[i] = record.start[i] + t * record.difference[i];
}

void OSKPathExtensions::bilinearEvaluator(const OSKGradientRecord &record, float t, float *out)
{
    const float f = t <= 0.5f ? 2 * t : 2 - 2 * t;
    for (int i = 0; i < 4; ++i)
        out[i] = record.start[i] + f * record.difference[i];
}

OSKGradientRecord OSKPathExtensions::gradientRecord(const QColor &start, const QColor &end)
{
    const QColor a = start.toRgb(), b = end.toRgb();
    OSKGradientRecord record;
    record.start = {float(a.redF()), float(a.greenF()), float(a.blueF()), float(a.alphaF())};
    record.end = {float(b.redF()), float(b.greenF()), float(b.blueF()), float(b.alphaF())};
    for (int i = 0; i < 4; ++i)
        record.difference[i] = record.end[i] - record.start[i];
    return record;
}

void OSKPathExtensions::linearGradientFill(QPainter &painter, const QPainterPath &path, const QColor &start,
                                           const QColor &end)
{
    customVerticalFill(painter, path, &linearEvaluator, start, end);
}

void OSKPathExtensions::bilinearGradientFill(QPainter &painter, const QPainterPath &path, const QColor &start,
                                             const QColor &end)
{
    customVerticalFill(painter, path, &bilinearEvaluator, start, end);
}

void OSKPathExtensions::customVerticalFill(QPainter &painter, const QPainterPath &path, Evaluator evaluator,
                                           const QColor &first, const QColor &second)
{
    if (!evaluator || path.isEmpty())
        return;
    const OSKGradientRecord record = gradientRecord(first, second);
    const QRectF bounds = path.boundingRect();
    // An axial shading sampled finely enough that neighbouring stops differ by less than one colour step;
    // the evaluator may be any curve, so the gradient cannot be described by its two ends alone.
    QLinearGradient gradient(QPointF(0, bounds.bottom()), QPointF(0, bounds.top()));
    gradient.setSpread(QGradient::PadSpread);
    constexpr int Samples = 256;
    for (int i = 0; i <= Samples; ++i) {
        const float t = float(i) / Samples;
        float c[4];
        evaluator(record, t, c);
        QColor colour;
        colour.setRgbF(std::clamp(c[0], 0.f, 1.f), std::clamp(c[1], 0.f, 1.f), std::clamp(c[2], 0.f, 1.f),
                       std::clamp(c[3], 0.f, 1.f));
        gradient.setColorAt(t, colour);
    }
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.fillRect(bounds, gradient);
    painter.restore();
}
