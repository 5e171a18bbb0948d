#pragma once

#include <QItemSelectionModel>

class TLConfigurator;

// Asks the configurator before any change of the table's selection, as a table asks its delegate.
class TLConfiguratorSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    TLConfiguratorSelectionModel(QAbstractItemModel *model, TLConfigurator *configurator);

    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    // Deselects every row without asking.
    void deselectAll();

private:
    TLConfigurator *_configurator;
};
