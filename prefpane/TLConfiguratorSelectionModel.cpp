/*
 * Keeps the schedule table's selection empty while its model is locked: each select call then
 * clears instead, and selectedRow reports the first selected row or -1.
 */
#include "TLConfiguratorSelectionModel.h"

#include "TLConfiguratorModel.h"

TLConfiguratorSelectionModel::TLConfiguratorSelectionModel(TLConfiguratorModel *model)
    : QItemSelectionModel(model, model)
    , _model(model)
{}

void TLConfiguratorSelectionModel::select(const QItemSelection &selection,
                                          QItemSelectionModel::SelectionFlags command)
{
    // Any command, even one that only adds rows, clears while locked.
    if (_model->isLocked()) {
        deselectAll();
        return;
    }
    QItemSelectionModel::select(selection, command);
}

void TLConfiguratorSelectionModel::deselectAll()
{
    QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
}

int TLConfiguratorSelectionModel::selectedRow() const
{
    const QModelIndexList rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
