#include "TLConfiguratorModel.h"

#include "TLConfigurator.h"
#include "foundation/OSKBundle.h"
#include "foundation/OSKValueReader.h"

#include <QMimeData>

namespace {

// Column titles, keys of the pane's string table.
QString titleKey(const QString &identifier)
{
    static const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                  QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                  QStringLiteral("Sun")};
    if (identifier == TLConfigurator::isEnabledKey)
        return QStringLiteral("On");
    if (identifier == TLConfigurator::infosColumn)
        return QStringLiteral("Action");
    const qsizetype day = TLConfigurator::dayKeys.indexOf(identifier);
    return day >= 0 ? days.at(day) : identifier;
}

} // namespace

TLConfiguratorModel::TLConfiguratorModel(TLConfigurator *configurator, const QStringList &identifiers,
                                         QObject *parent)
    : QAbstractTableModel(parent)
    , _configurator(configurator)
    , _identifiers(identifiers)
{
    _rowsShown = _configurator->numberOfRowsInTableView();
}

void TLConfiguratorModel::reload()
{
    const int rows = _configurator->numberOfRowsInTableView();
    if (rows != _rowsShown) {
        beginResetModel();
        _rowsShown = rows;
        endResetModel();
        return;
    }
    if (rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
}

int TLConfiguratorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rowsShown;
}

int TLConfiguratorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_identifiers.size());
}

QVariant TLConfiguratorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _configurator->numberOfRowsInTableView())
        return {};
    const QString &identifier = _identifiers.at(index.column());
    if (identifier == TLConfigurator::infosColumn)
        return role == Qt::DisplayRole ? _configurator->objectValueForTableColumn(identifier, index.row())
                                       : QVariant();
    if (role != Qt::CheckStateRole)
        return {};
    // A check box shows any non-zero value as on.
    const bool on =
        OSKValueReader::isNonZero(_configurator->objectValueForTableColumn(identifier, index.row()));
    return on ? Qt::Checked : Qt::Unchecked;
}

bool TLConfiguratorModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const QString &identifier = _identifiers.at(index.column());
    if (identifier == TLConfigurator::infosColumn || _configurator->isLocked())
        return false;
    _configurator->setObjectValue(value, identifier, index.row());
    return true;
}

Qt::ItemFlags TLConfiguratorModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return _configurator->isLocked() ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!_configurator->isLocked()) {
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (_identifiers.at(index.column()) != TLConfigurator::infosColumn)
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant TLConfiguratorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= _identifiers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString &identifier = _identifiers.at(section);
    if (role == IdentifierRole)
        return identifier;
    if (role == Qt::DisplayRole) {
        const OSKBundle *bundle = TLConfigurator::paneBundle();
        return bundle ? bundle->localizedString(titleKey(identifier)) : titleKey(identifier);
    }
    return {};
}

QStringList TLConfiguratorModel::mimeTypes() const
{
    return {TLConfigurator::pasteboardType};
}

QMimeData *TLConfiguratorModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows << index.row();
    }
    auto data = std::make_unique<QMimeData>();
    if (!_configurator->writeRowsToPasteboard(rows, data.get()))
        return nullptr;
    return data.release();
}

bool TLConfiguratorModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                          const QModelIndex &) const
{
    return data && data->hasFormat(TLConfigurator::pasteboardType) && !_configurator->isLocked();
}

int TLConfiguratorModel::dropRow(int row, const QModelIndex &parent, int rowCount)
{
    // A drop on a row counts as a drop above it; a drop on the empty space below the rows, as below them.
    if (row >= 0)
        return row;
    return parent.isValid() ? parent.row() : rowCount;
}

bool TLConfiguratorModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const int target = dropRow(row, parent, _rowsShown);
    if (_configurator->validateDrop(target) == Qt::IgnoreAction)
        return false;
    return _configurator->acceptDrop(target);
}

Qt::DropActions TLConfiguratorModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TLConfiguratorModel::supportedDragActions() const
{
    return Qt::MoveAction;
}
