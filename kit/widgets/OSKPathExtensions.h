#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

#include <array>

class QPainter;

// The colours of a vertical gradient fill as its evaluators read them: start, end and end minus start,
// red, green, blue and alpha each, in device RGB.
struct OSKGradientRecord
{
    std::array<float, 4> start{};
    std::array<float, 4> end{};
    std::array<float, 4> difference{};
};

// Rounded rectangles with a choice of rounded corners, and vertical gradient fills of any path.
// "Bottom" and "top" are what the eye sees: Qt's y grows downwards, so a rectangle's bottom edge is its
// largest y, and a gradient's start colour lies on the path's lowest edge on screen.
class OSKPathExtensions
{
public:
    // Corner mask bits; other bits have no effect.
    static constexpr unsigned int bottomLeftCorner = 0x100;
    static constexpr unsigned int otherCorners = 0x1000; // bottom-right, top-right and top-left together
    static constexpr unsigned int allCorners = 0x1111;

    static QPainterPath roundRectInRect(const QRectF &rect, float radius, unsigned int corners);

    // Maps t in [0, 1], from the bottom of the path to its top, to four colour components in [0, 1].
    using Evaluator = void (*)(const OSKGradientRecord &record, float t, float *out);
    static void linearEvaluator(const OSKGradientRecord &record, float t, float *out);
    static void bilinearEvaluator(const OSKGradientRecord &record, float t, float *out);
    static OSKGradientRecord gradientRecord(const QColor &start, const QColor &end);

    // The start colour at the bottom, the end colour at the top.
    static void linearGradientFill(QPainter &painter, const QPainterPath &path, const QColor &start,
                                   const QColor &end);
    // The start colour at both edges, the end colour in the middle.
    static void bilinearGradientFill(QPainter &painter, const QPainterPath &path, const QColor &start,
                                     const QColor &end);
    // Fills the path, clipped to it and not beyond its bounds, with the colours the evaluator gives.
    static void customVerticalFill(QPainter &painter, const QPainterPath &path, Evaluator evaluator,
                                   const QColor &first, const QColor &second);
};
