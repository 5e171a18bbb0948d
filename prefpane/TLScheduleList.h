#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class TLActionCatalog;

// The schedule entries in table order, and every change the table makes to them: check-box toggles,
// sorting by a column, reordering, adding, replacing and deleting, and the proposals for new entries.
// No widget is involved: each change says which rows it touched, and whether it must be saved.
class TLScheduleList : public QObject
{
    Q_OBJECT

public:
    // The two actions known by identifier, used only to propose new entries.
    static inline const QString sleepPlugIn = QStringLiteral("com.tarnoly.plugin.Sleep");
    static inline const QString wakeUpPlugIn = QStringLiteral("com.tarnoly.plugin.WakeUp");
    // The summary column: it sorts by time, every other column by whether its value is set.
    static inline const QString infosColumn = QStringLiteral("Infos");

    explicit TLScheduleList(const TLActionCatalog &catalog, QObject *parent = nullptr);

    const QVariantList &entries() const { return _entries; }
    int count() const { return int(_entries.size()); }
    QVariantMap entryAt(int row) const;

    // Nothing counts as an empty list; an empty list is given the two starting proposals, and entries of
    // actions that the catalog lacks are dropped.
    void setEntries(const std::optional<QVariantList> &entries);
    // A new entry balancing sleep and wake actions: wake at 7 when sleep entries outnumber wake entries,
    // else sleep at 23; every weekday on.
    QVariantMap newEmptySchedule() const;
    int numberOfActionInScheduleArrayOfType(const QString &identifier) const;

    // The stored value decides: 0 becomes 1, 1 becomes 0, anything else stays. Always an edit.
    bool toggle(int row, const QString &key);
    // A stable sort on the column; the order flips on every call, whatever the column. An edit when the
    // order changed.
    void sortByColumn(const QString &identifier);
    // Moves the entry to the drop row, which counts positions before the entry is taken out; an edit when
    // the entry changed place.
    bool move(int from, int dropRow);
    void append(const QVariantMap &entry);
    bool replace(int row, const QVariantMap &entry);
    // Refused for a missing row and when fewer than two entries are left.
    bool remove(int row);

    // The process-wide order of the next sort, shared by every column and every list.
    static bool sortOrderFlag();
    static void setSortOrderFlag(bool flag);

Q_SIGNALS:
    // The whole list was replaced.
    void replaced();
    void rowsChanged(int first, int last);
    void rowsInserted(int first, int last);
    void rowsRemoved(int first, int last);
    // One entry changed place, from and to rows of the list before and after the move; rowsChanged follows.
    void rowMoved(int from, int to);
    // A change that the pane must save.
    void edited();

private:
    bool isRow(int row) const { return row >= 0 && row < _entries.size(); }

    const TLActionCatalog &_catalog;
    QVariantList _entries;
};
