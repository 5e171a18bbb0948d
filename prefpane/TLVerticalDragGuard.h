#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAbstractItemView;

// Keeps a mostly vertical motion of the mouse over a table from starting a drag: it moves the selection
// instead, and only a sideways start drags the row.
class TLVerticalDragGuard : public QObject
{
    Q_OBJECT

public:
    // Watches the view's viewport for as long as both live.
    explicit TLVerticalDragGuard(QAbstractItemView *view);
    ~TLVerticalDragGuard() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractItemView> _view;
    QPointer<QWidget> _viewport;
    QPoint _pressPosition;
    bool _verticalGesture = false;
};
