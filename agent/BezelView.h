#pragma once

#include <QPointF>
#include <QRectF>
#include <QWidget>

// The panel's content: a dark rounded layer by which the user drags the panel anywhere but under the
// top bar of the screen. Positions are kept in bottom-left screen coordinates, as the rules read; the
// Kit's bezel does the conversion and the clamp. It takes the first click of an inactive panel, as Qt
// does.
class BezelView : public QWidget
{
    Q_OBJECT

public:
    static constexpr double cornerRadius = 10.0;
    static constexpr double layerAlpha = 0.7;

    explicit BezelView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF _mouseLoc;
    QRectF _windowFrame;
};
