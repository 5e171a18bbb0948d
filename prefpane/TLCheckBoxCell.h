#pragma once

#include <QStyledItemDelegate>

// A check box filling one cell of the schedule table, centred, with no title: a click anywhere in the
// cell asks the model to toggle it. A disabled cell (the pane is locked) shows dimmed and ignores clicks.
class TLCheckBoxCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TLCheckBoxCell(bool enabled, QObject *parent = nullptr);

    bool isEnabled() const { return _enabled; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

private:
    bool _enabled;
};
