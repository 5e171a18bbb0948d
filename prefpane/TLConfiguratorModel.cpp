#include "TLConfiguratorModel.h"

#include "TLEditorRegistry.h"
#include "TLPaneBundle.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"
#include "plugins/TLPlugInProtocol.h"
#include "plugins/TLPrefPanePlugInProtocol.h"
#include "system/OSKDateExtensions.h"
#include "widgets/TLConfiguratorCell.h"

#include <QLocale>
#include <QMimeData>

const QStringList TLConfiguratorModel::columnIdentifiers =
    QStringList{TLScheduleKeys::isEnabled, TLScheduleList::infosColumn} + TLScheduleKeys::daysFromMonday;

namespace {

// Column titles, keys of the pane's string table.
QString titleKey(const QString &identifier)
{
    static const QStringList days{QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                  QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                  QStringLiteral("Sun")};
    if (identifier == TLScheduleKeys::isEnabled)
        return QStringLiteral("On");
    if (identifier == TLScheduleList::infosColumn)
        return QStringLiteral("Action");
    const qsizetype day = TLScheduleKeys::daysFromMonday.indexOf(identifier);
    return day >= 0 ? days.at(day) : identifier;
}

// A drop on a row counts as a drop above it; a drop on the empty space below the rows, as below them.
int dropRow(int row, const QModelIndex &parent, int rowCount)
{
    if (row >= 0)
        return row;
    return parent.isValid() ? parent.row() : rowCount;
}

} // namespace

TLConfiguratorModel::TLConfiguratorModel(const TLEditorRegistry &registry, QObject *parent)
    : QAbstractTableModel(parent)
    , _registry(registry)
    , _list(registry)
{
    connect(&_list, &TLScheduleList::replaced, this, &TLConfiguratorModel::showReplacedList);
    connect(&_list, &TLScheduleList::rowsChanged, this, &TLConfiguratorModel::showChangedRows);
    connect(&_list, &TLScheduleList::rowsInserted, this, [this](int first, int last) {
        beginInsertRows({}, first, last);
        _rowsShown = _list.count();
        endInsertRows();
    });
    // Reported as a move, so that the selection and the current row go with the entry.
    connect(&_list, &TLScheduleList::rowMoved, this, [this](int from, int to) {
        if (beginMoveRows({}, from, from, {}, to > from ? to + 1 : to))
            endMoveRows();
    });
    connect(&_list, &TLScheduleList::rowsRemoved, this, [this](int first, int last) {
        beginRemoveRows({}, first, last);
        _rowsShown = _list.count();
        endRemoveRows();
    });
}

QTime TLConfiguratorModel::entryTime(const QVariantMap &entry, const QDate &day)
{
    // Resolved in UTC, which has no clock changes: in local time 02:30 on the day the clocks go forward
    // does not exist and would read, and then be stored, as 03:30.
    const QDateTime when =
        OSKDateExtensions::dateFromHour(OSKValueReader::intValue(entry.value(TLScheduleKeys::actionHour)),
                                        OSKValueReader::intValue(entry.value(TLScheduleKeys::actionMinute)),
                                        QDateTime(day, QTime(0, 0), Qt::UTC));
    return QTime(when.time().hour(), when.time().minute());
}

QString TLConfiguratorModel::shortTimeFormat()
{
    // The C locale's short form carries seconds, which a schedule never has.
    const QLocale locale;
    return locale.language() == QLocale::C ? QStringLiteral("HH:mm")
                                           : locale.timeFormat(QLocale::ShortFormat);
}

void TLConfiguratorModel::setLocked(bool locked)
{
    _locked = locked;
}

void TLConfiguratorModel::showReplacedList()
{
    // Rows that still exist keep their selection when only their values changed.
    if (_list.count() != _rowsShown) {
        beginResetModel();
        _rowsShown = _list.count();
        endResetModel();
        return;
    }
    if (_rowsShown > 0)
        showChangedRows(0, _rowsShown - 1);
}

void TLConfiguratorModel::showChangedRows(int first, int last)
{
    Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

int TLConfiguratorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rowsShown;
}

int TLConfiguratorModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columnIdentifiers.size());
}

QVariant TLConfiguratorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _list.count())
        return {};
    const QString &identifier = columnIdentifiers.at(index.column());
    if (identifier == TLScheduleList::infosColumn)
        return role == Qt::DisplayRole ? summaryAt(index.row()) : QVariant();
    if (role != Qt::CheckStateRole)
        return {};
    // A check box shows any non-zero value as on.
    return OSKValueReader::isNonZero(_list.entryAt(index.row()).value(identifier)) ? Qt::Checked
                                                                                   : Qt::Unchecked;
}

QVariant TLConfiguratorModel::summaryAt(int row) const
{
    const QVariantMap entry = _list.entryAt(row);
    const std::optional<TLEditorRegistry::Editor> editor =
        _registry.editorForIdentifier(entry.value(TLScheduleKeys::actionType).toString());
    if (!editor)
        return {};
    // The editor is the sheet's too, and the table repaints under an open sheet: the row's parameters are
    // lent to it for the summary only, or the sheet would go on with another row's (its applications, its
    // warning) and save them.
    const QVariantMap *held = editor->plugIn->parameters();
    const std::optional<QVariantMap> kept = held ? std::optional(*held) : std::nullopt;
    const QVariant parameters = entry.value(TLScheduleKeys::actionParameters);
    editor->plugIn->setParameters(
        parameters.typeId() == QMetaType::QVariantMap ? std::optional(parameters.toMap()) : std::nullopt);
    const QVariantMap summary = summaryOf(entry, *editor);
    editor->plugIn->setParameters(kept);
    return summary;
}

QVariantMap TLConfiguratorModel::summaryOf(const QVariantMap &entry, const TLEditorRegistry::Editor &editor)
{
    const QTime time = entryTime(entry, QDate::currentDate());
    return QVariantMap{{TLConfiguratorCell::nameKey, editor.prefPane->pluginName()},
                       {TLConfiguratorCell::actionKey, editor.prefPane->actionString()},
                       {TLConfiguratorCell::timeKey, QLocale().toString(time, shortTimeFormat())},
                       {TLConfiguratorCell::startupKey, editor.prefPane->needsStartup()},
                       {TLConfiguratorCell::wakeUpKey, editor.prefPane->needsWakeUp()}};
}

bool TLConfiguratorModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || _locked)
        return false;
    const QString &identifier = columnIdentifiers.at(index.column());
    if (identifier == TLScheduleList::infosColumn)
        return false;
    // The offered state is not used: the stored value decides what a toggle makes of it.
    return _list.toggle(index.row(), identifier);
}

Qt::ItemFlags TLConfiguratorModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return _locked ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (!_locked) {
        flags |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        if (columnIdentifiers.at(index.column()) != TLScheduleList::infosColumn)
            flags |= Qt::ItemIsUserCheckable;
    }
    return flags;
}

QVariant TLConfiguratorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnIdentifiers.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString &identifier = columnIdentifiers.at(section);
    if (role == IdentifierRole)
        return identifier;
    if (role == Qt::DisplayRole)
        return TLPaneBundle::localized(titleKey(identifier));
    return {};
}

QStringList TLConfiguratorModel::mimeTypes() const
{
    return {pasteboardType};
}

QMimeData *TLConfiguratorModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows << index.row();
    }
    // Only a single row may be dragged, and none while locked.
    if (_locked || rows.isEmpty())
        return nullptr;
    _draggedRow = rows.first();
    if (rows.size() != 1)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(pasteboardType, QByteArray());
    return data;
}

bool TLConfiguratorModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                          const QModelIndex &) const
{
    return data && data->hasFormat(pasteboardType) && !_locked;
}

bool TLConfiguratorModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                       const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    return _list.move(_draggedRow, dropRow(row, parent, _rowsShown));
}

Qt::DropActions TLConfiguratorModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions TLConfiguratorModel::supportedDragActions() const
{
    return Qt::MoveAction;
}
