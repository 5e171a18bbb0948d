#pragma once

#include <QItemSelectionModel>

class TLConfiguratorModel;

// The schedule table's selection: while the table is locked no row can be selected, and asking for one
// clears whatever was selected.
class TLConfiguratorSelectionModel : public QItemSelectionModel
{
    Q_OBJECT

public:
    explicit TLConfiguratorSelectionModel(TLConfiguratorModel *model);

    void select(const QItemSelection &selection, QItemSelectionModel::SelectionFlags command) override;
    // Deselects every row without asking.
    void deselectAll();
    // The selected row, or -1.
    int selectedRow() const;

private:
    TLConfiguratorModel *_model;
};
