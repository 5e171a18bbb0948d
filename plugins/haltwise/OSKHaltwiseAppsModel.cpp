/*
 * A two-column table model over the editor's list of applications to quit: column 0 shows the
 * stored application name, and column 1 shows its "Kill" flag as a check box. Row counts and
 * values are read from the editor each time the view asks. A check-box click or a drop of local
 * files is passed back to the editor, which changes its list and then calls reload. Desktop
 * entries found for stored names are cached until that reload resets the model.
 */
#include "OSKHaltwiseAppsModel.h"

#include "OSKHaltwiseEditClass.h"

#include <QDir>
#include <QIcon>
#include <QMimeData>
#include <QUrl>

OSKHaltwiseAppsModel::OSKHaltwiseAppsModel(OSKHaltwiseEditClass &editor, QStringList titles, QObject *parent)
    : QAbstractTableModel(parent)
    , _editor(editor)
    , _titles(std::move(titles))
{}

int OSKHaltwiseAppsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat, so only the invisible root has rows and an item index reports none.
    return parent.isValid() ? 0 : _editor.numberOfRowsInTableView();
}

int OSKHaltwiseAppsModel::columnCount(const QModelIndex &parent) const
{
    // There is one column per identifier: the name, then "Kill".
    return parent.isValid() ? 0 : int(columnIdentifiers.size());
}

QVariant OSKHaltwiseAppsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const QString identifier = columnIdentifiers.value(index.column());
    const QVariant value = _editor.objectValue(identifier, index.row());
    // In the "Kill" column, a stored 1 shows as checked and any other value, including a missing
    // one, shows as unchecked; the column has no text or icon.
    if (index.column() == 1) {
        if (role == Qt::CheckStateRole)
            return value.toLongLong() == 1 ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::TextAlignmentRole)
            return Qt::AlignCenter;
        return {};
    }
    // An application chosen by its desktop file is stored by its id ("org.example.Viewer"): the table
    // shows the file's name and icon, and the id in the tool tip.
    const std::optional<OSKDesktopEntry> &entry = desktopEntry(value.toString());
    if (role == Qt::DisplayRole)
        return entry && !entry->name.isEmpty() ? QVariant(entry->name) : value;
    if (role == Qt::DecorationRole && entry && !entry->icon.isEmpty())
        return QDir::isAbsolutePath(entry->icon) ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon);
    return role == Qt::ToolTipRole ? value : QVariant();
}

const std::optional<OSKDesktopEntry> &OSKHaltwiseAppsModel::desktopEntry(const QString &name) const
{
    // A miss is cached too, as an empty optional, so a name without a desktop file is not searched
    // for again on every paint until reload clears the cache.
    auto found = _desktopEntries.constFind(name);
    if (found == _desktopEntries.constEnd())
        found = _desktopEntries.insert(name, OSKDesktopEntry::named(name));
    return *found;
}

bool OSKHaltwiseAppsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the check box in column 1 takes writes; the editor toggles the stored value itself, so
    // the value passed here is never read.
    if (!index.isValid() || index.column() != 1 || role != Qt::CheckStateRole)
        return false;
    // The editor ends with reloadData, which resets this model, so the view repaints the new
    // state.
    _editor.setObjectValue(value, columnIdentifiers.value(index.column()), index.row());
    return true;
}

QVariant OSKHaltwiseAppsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return _titles.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags OSKHaltwiseAppsModel::flags(const QModelIndex &index) const
{
    // The invalid index is the empty area below the last row; it accepts drops so files can land
    // on an empty table.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // Files may land on any row: they go to the end of the list anyway.
    const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    // Only the check box is editable; the name is the file's and stays as it is.
    return index.column() == 1 ? base | Qt::ItemIsUserCheckable : base;
}

QStringList OSKHaltwiseAppsModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

Qt::DropActions OSKHaltwiseAppsModel::supportedDropActions() const
{
    return Qt::CopyAction;
}

std::optional<QStringList> OSKHaltwiseAppsModel::droppedPaths(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    QStringList paths;
    for (const QUrl &url : data->urls()) {
        // One non-local URL rejects the whole drop: a local file dragged together with a web link
        // gives nothing.
        if (!url.isLocalFile())
            return std::nullopt;
        paths.append(url.toLocalFile());
    }
    return paths;
}

bool OSKHaltwiseAppsModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                           const QModelIndex &) const
{
    const std::optional<QStringList> paths = droppedPaths(data);
    // The editor accepts only when every path is an application file.
    return paths && _editor.validateDrop(*paths);
}

bool OSKHaltwiseAppsModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                        const QModelIndex &parent)
{
    // The drop is checked again here, so it refuses anything canDropMimeData would refuse; row,
    // column and parent reach only that check, because the editor appends anyway.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // This dereference is sound because the check above passes only when the paths are present.
    return _editor.acceptDrop(*droppedPaths(data));
}

void OSKHaltwiseAppsModel::reload()
{
    // A reset tells views that the row count and every value may have changed.
    beginResetModel();
    // Read again when shown again: a file installed or removed meanwhile changes the name.
    _desktopEntries.clear();
    endResetModel();
}
