#pragma once

#include "TLEditorRegistry.h"
#include "TLScheduleList.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QStringList>
#include <QTime>

class TLEditorRegistry;

// The schedule table's model: it owns the schedule list and shows one row per entry, with the summary
// that the entry's editor gives in "Infos". Only the rows that a change of the list touched are redrawn.
// Columns are known by identifier, the entry key each shows.
class TLConfiguratorModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The identifier of a column, given through the horizontal header.
    static constexpr int IdentifierRole = Qt::UserRole;
    static inline const QString pasteboardType = QStringLiteral("SchedulePasteboard");
    // The table's columns, as they stand from left to right.
    static const QStringList columnIdentifiers;

    TLConfiguratorModel(const TLEditorRegistry &registry, QObject *parent);

    TLScheduleList &scheduleList() { return _list; }
    const TLScheduleList &scheduleList() const { return _list; }
    // While locked, nothing can be toggled, dragged or dropped.
    void setLocked(bool locked);
    bool isLocked() const { return _locked; }

    // Hour and minute as the user's locale writes a time (23:00, 11:00 PM).
    // The entry's hour and minute as written, past-the-end values carried over midnight as the daemon
    // does; a day whose clocks change shows them unchanged all the same.
    static QTime entryTime(const QVariantMap &entry, const QDate &day);
    static QString shortTimeFormat();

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
    // What the summary cell draws for the entry; nothing when its action has no editor.
    QVariant summaryAt(int row) const;
    // The summary of an entry whose parameters the editor holds.
    static QVariantMap summaryOf(const QVariantMap &entry, const TLEditorRegistry::Editor &editor);
    void showReplacedList();
    void showChangedRows(int first, int last);

    const TLEditorRegistry &_registry;
    TLScheduleList _list;
    // The rows the view was last told of: the list has already changed when it reports a change.
    int _rowsShown = 0;
    bool _locked = true;
    // The row a drag took, which its drop moves.
    mutable int _draggedRow = -1;
};
