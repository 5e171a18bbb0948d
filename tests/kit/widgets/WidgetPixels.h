#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// The widget and its children drawn on a transparent picture, without any window background, so that
// a pixel shows only what the widget paints.
inline QImage paintedImage(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether the pixel is the colour within a tolerance per component (antialiasing and rounding).
inline bool near(QColor pixel, QColor expected, int tolerance = 3)
{
    return qAbs(pixel.red() - expected.red()) <= tolerance &&
           qAbs(pixel.green() - expected.green()) <= tolerance &&
           qAbs(pixel.blue() - expected.blue()) <= tolerance &&
           qAbs(pixel.alpha() - expected.alpha()) <= tolerance;
}
