/*
 * Reads and sets a tree view's selection by whole rows, counting only the rows the view currently
 * shows. Reading walks the visible rows top to bottom with indexBelow, so results come in display
 * order. Selecting skips items that are invalid, belong to another model or sit under a collapsed
 * parent.
 */
#include "widgets/OSKTreeViewSelection.h"

#include <QItemSelectionModel>
#include <QTreeView>

namespace {

// A row the view shows: valid, of the view's model, and under expanded parents only.
bool hasRow(const QTreeView &view, const QModelIndex &item)
{
    if (!item.isValid() || item.model() != view.model())
        return false;
    for (QModelIndex parent = item.parent(); parent.isValid(); parent = parent.parent())
        if (!view.isExpanded(parent))
            return false;
    return true;
}

} // namespace

QModelIndex OSKSelectedItem(const QTreeView &view)
{
    const QModelIndexList items = OSKAllSelectedItems(view);
    return items.isEmpty() ? QModelIndex() : items.first();
}

QModelIndexList OSKAllSelectedItems(const QTreeView &view)
{
    QModelIndexList items;
    const QItemSelectionModel *selection = view.selectionModel();
    if (!view.model() || !selection)
        return items;
    for (QModelIndex row = view.model()->index(0, 0); row.isValid(); row = view.indexBelow(row))
        if (selection->isRowSelected(row.row(), row.parent()))
            items.append(row);
    return items;
}

void OSKSelectItems(QTreeView &view, const QModelIndexList &items, bool byExtendingSelection)
{
    QItemSelectionModel *selection = view.selectionModel();
    if (!selection)
        return;
    // Clearing happens even when no item can be selected, so a non-extending call with an empty
    // list empties the selection.
    if (!byExtendingSelection)
        selection->clearSelection();
    for (const QModelIndex &item : items)
        if (hasRow(view, item))
            selection->select(item.siblingAtColumn(0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
