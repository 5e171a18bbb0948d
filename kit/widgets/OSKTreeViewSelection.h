#pragma once

#include <QModelIndex>
#include <QModelIndexList>

class QTreeView;

// Selection helpers for tree views, by item (the index of a row's first column).
//
//     const QModelIndexList kept = OSKAllSelectedItems(*tree);
//     model->refresh();
//     OSKSelectItems(*tree, kept, false);         // the same items selected again

// The item of the current selected row (the first selected row when several are); invalid when none.
QModelIndex OSKSelectedItem(const QTreeView &view);
// The items of every selected row, in the order the rows are shown.
QModelIndexList OSKAllSelectedItems(const QTreeView &view);
// Selects the rows of the items that are shown (collapsed branches hide theirs), after clearing the
// selection unless extending it.
void OSKSelectItems(QTreeView &view, const QModelIndexList &items, bool byExtendingSelection);
