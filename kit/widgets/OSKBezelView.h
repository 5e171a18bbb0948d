#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// The bezel panel: black at 70 % with corners of radius 10, dragged by the mouse to move its window,
// or resized from its bottom-right 10 x 10 corner with the top edge held in place, never below 20 x 20
// and never with the top edge higher than 22 points under the main screen's top. Geometry is in the
// window system's bottom-left coordinates. It takes the first click of an inactive window, as Qt does.
class OSKBezelView : public QWidget
{
    Q_OBJECT

public:
    enum DragType { NoDrag = 0, ResizeDrag = 1, MoveDrag = 2 };
    static constexpr double cornerRadius = 10;
    static constexpr double resizeCornerSize = 10;
    static constexpr double minimumSize = 20;
    // Room kept above the panel for the desktop's top bar.
    static constexpr double topMargin = 22;

    explicit OSKBezelView(QWidget *parent = nullptr);

    // Adds the view in front of the earlier ones; each content view follows the panel's size.
    void addContentView(QWidget *view);
    QList<QWidget *> contentViews() const;

    int dragType() const { return _dragType; }

    // The window frame that dragging from the start position to the mouse position gives, in
    // bottom-left coordinates, truncated to whole points.
    static QRectF draggedFrame(const QRectF &startFrame, const QPointF &startMouse, const QPointF &mouse,
                               int dragType, double screenHeight);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF _mouseLoc;
    QRectF _windowFrame;
    int _dragType = NoDrag;
    QList<QPointer<QWidget>> _contentViews;
};
