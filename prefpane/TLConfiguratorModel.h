#pragma once

#include <QAbstractTableModel>
#include <QStringList>

class TLConfigurator;

// The schedule table's model: every question the view asks goes to the configurator, which stays the
// table's data source. Columns are known by identifier, the entry key each shows.
class TLConfiguratorModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The identifier of a column, given through the horizontal header.
    static constexpr int IdentifierRole = Qt::UserRole;

    TLConfiguratorModel(TLConfigurator *configurator, const QStringList &identifiers, QObject *parent);

    // Tells the view that every row may have changed; rows that still exist stay selected.
    void reload();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

private:
    static int dropRow(int row, const QModelIndex &parent, int rowCount);

    TLConfigurator *_configurator;
    QStringList _identifiers;
    int _rowsShown = 0;
};
