#include "TLConfiguratorSelectionModel.h"

#include "TLConfigurator.h"

TLConfiguratorSelectionModel::TLConfiguratorSelectionModel(QAbstractItemModel *model,
                                                           TLConfigurator *configurator)
    : QItemSelectionModel(model, model)
    , _configurator(configurator)
{}

void TLConfiguratorSelectionModel::select(const QItemSelection &selection,
                                          QItemSelectionModel::SelectionFlags command)
{
    if (!_configurator->selectionShouldChangeInTableView())
        return;
    QItemSelectionModel::select(selection, command);
}

void TLConfiguratorSelectionModel::deselectAll()
{
    QItemSelectionModel::select(QItemSelection(), QItemSelectionModel::Clear);
}
