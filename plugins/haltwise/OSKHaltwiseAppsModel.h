#pragma once

#include "foundation/TLScheduleKeys.h"
#include "system/OSKDesktopEntry.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <optional>

class OSKHaltwiseEditClass;

// The table's view of the editor's list: the editor stays its data source, this only translates the
// view's questions (rows, values, the check box, dropped files) into the editor's operations.
class OSKHaltwiseAppsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    static inline const QStringList columnIdentifiers = {TLScheduleKeys::applicationName,
                                                         TLScheduleKeys::kill};

    OSKHaltwiseAppsModel(OSKHaltwiseEditClass &editor, QStringList titles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    void reload();

    // The local files among dragged data; nothing when it carries anything else.
    static std::optional<QStringList> droppedPaths(const QMimeData *data);

private:
    // The desktop file of the stored name in the XDG data folders, read once per reload.
    const std::optional<OSKDesktopEntry> &desktopEntry(const QString &name) const;

    OSKHaltwiseEditClass &_editor;
    mutable QHash<QString, std::optional<OSKDesktopEntry>> _desktopEntries;
    QStringList _titles;
};
