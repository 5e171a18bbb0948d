/*
 * Keeps the schedule entries as a list of variant maps and applies each table change to it, then
 * signals the touched rows and, when the change must be saved, edited. setEntries replaces the
 * whole list and filters it through the catalog. newEmptySchedule reads the current list to choose
 * its action type, so each proposal depends on what was appended before it. Sorting reads and
 * flips one file-wide flag shared by every instance, which the static flag accessors expose.
 */
#include "TLScheduleList.h"

#include "TLActionCatalog.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLScheduleKeys.h"

#include <algorithm>

namespace {

// One flag for every column and every list of the process: the next sort goes the other way.
bool sortOrder = false;

// Wraps numbers as qint64 variants, so toggled flags and the proposals' isEnabled share one stored
// type.
QVariant integer(qint64 value)
{
    return QVariant::fromValue<qint64>(value);
}

// Whether a comes strictly before b in the column, before the order is applied.
bool comesBefore(const QString &identifier, const QVariantMap &a, const QVariantMap &b)
{
    if (identifier == TLScheduleList::infosColumn) {
        const qint64 ha = OSKValueReader::integerValue(a.value(TLScheduleKeys::actionHour));
        const qint64 hb = OSKValueReader::integerValue(b.value(TLScheduleKeys::actionHour));
        if (ha != hb)
            return ha < hb;
        return OSKValueReader::integerValue(a.value(TLScheduleKeys::actionMinute)) <
               OSKValueReader::integerValue(b.value(TLScheduleKeys::actionMinute));
    }
    // For any other column, a value OSKValueReader reads as non-zero comes before one it does not.
    // Two set or two unset values are equal, and the stable sort keeps them in their current
    // order.
    return OSKValueReader::isNonZero(a.value(identifier)) && !OSKValueReader::isNonZero(b.value(identifier));
}

} // namespace

TLScheduleList::TLScheduleList(const TLActionCatalog &catalog, QObject *parent)
    : QObject(parent)
    , _catalog(catalog)
{}

QVariantMap TLScheduleList::entryAt(int row) const
{
    return isRow(row) ? _entries.at(row).toMap() : QVariantMap();
}

void TLScheduleList::setEntries(const std::optional<QVariantList> &entries)
{
    _entries = entries.value_or(QVariantList());
    if (_entries.isEmpty()) {
        // Each proposal counts what the list already holds: a sleep entry first, then a wake entry.
        _entries.append(newEmptySchedule());
        // With the empty list, sleep 0 against wake 0 is not greater, so the first is sleep at 23.
        // Then sleep 1 against wake 0 gives wake at 7.
        _entries.append(newEmptySchedule());
    }
    // The filter also runs over the proposals, so a catalog lacking a proposed action drops that
    // proposal as well.
    _entries.removeIf([this](const QVariant &entry) {
        return !_catalog.hasAction(entry.toMap().value(TLScheduleKeys::actionType).toString());
    });
    Q_EMIT replaced();
}

QVariantMap TLScheduleList::newEmptySchedule() const
{
    // Equal counts, including none of either, give sleep.
    const bool wake =
        numberOfActionInScheduleArrayOfType(sleepPlugIn) > numberOfActionInScheduleArrayOfType(wakeUpPlugIn);
    const QString type = wake ? wakeUpPlugIn : sleepPlugIn;
    QVariantMap entry{{TLScheduleKeys::isEnabled, integer(1)},
                      {TLScheduleKeys::actionType, type},
                      {TLScheduleKeys::actionHour, wake ? QStringLiteral("7") : QStringLiteral("23")},
                      {TLScheduleKeys::actionMinute, QStringLiteral("00")}};
    for (const QString &day : TLScheduleKeys::daysFromMonday)
        entry.insert(day, true);
    if (const std::optional<QVariantMap> defaults = _catalog.defaultParametersFor(type))
        entry.insert(TLScheduleKeys::actionParameters, *defaults);
    return entry;
}

int TLScheduleList::numberOfActionInScheduleArrayOfType(const QString &identifier) const
{
    return int(std::count_if(_entries.cbegin(), _entries.cend(), [&](const QVariant &entry) {
        return entry.toMap().value(TLScheduleKeys::actionType).toString() == identifier;
    }));
}

bool TLScheduleList::toggle(int row, const QString &key)
{
    if (!isRow(row))
        return false;
    QVariantMap entry = _entries.at(row).toMap();
    const qint64 value = OSKValueReader::integerValue(entry.value(key));
    // Other values, such as 2, are kept unchanged yet still reach the edited signal below.
    if (value == 0 || value == 1) {
        entry.insert(key, integer(1 - value));
        _entries[row] = entry;
        Q_EMIT rowsChanged(row, row);
    }
    Q_EMIT edited();
    return true;
}

void TLScheduleList::sortByColumn(const QString &identifier)
{
    // Read before flipping: a call made while the flag is false sorts ascending, and the next one
    // sorts descending, even on another column.
    const bool order = sortOrder;
    sortOrder = !sortOrder;
    const QVariantList before = _entries;
    // With order set, the arguments are swapped, which reverses the order; stable_sort keeps ties
    // in their relative order either way.
    std::stable_sort(_entries.begin(), _entries.end(), [&](const QVariant &a, const QVariant &b) {
        return order ? comesBefore(identifier, b.toMap(), a.toMap())
                     : comesBefore(identifier, a.toMap(), b.toMap());
    });
    if (!_entries.isEmpty())
        Q_EMIT rowsChanged(0, count() - 1);
    // The order is saved with the entries: a new one is there to apply.
    if (_entries != before)
        Q_EMIT edited();
}

bool TLScheduleList::move(int from, int dropRow)
{
    if (!isRow(from))
        return false;
    const QVariant moved = _entries.takeAt(from);
    // The drop row counts the entry being moved, so a later drop row shifts down by one. In five
    // entries, from 1 to drop row 4 gives target 3, and from 3 to drop row 1 gives 1. From 2 to
    // drop row 3 gives 2, so nothing is signalled.
    const int target = std::clamp(from < dropRow ? dropRow - 1 : dropRow, 0, count());
    _entries.insert(target, moved);
    if (target != from) {
        Q_EMIT rowMoved(from, target);
        Q_EMIT rowsChanged(std::min(from, target), std::max(from, target));
        Q_EMIT edited();
    }
    return true;
}

void TLScheduleList::append(const QVariantMap &entry)
{
    _entries.append(entry);
    Q_EMIT rowsInserted(count() - 1, count() - 1);
    Q_EMIT edited();
}

bool TLScheduleList::replace(int row, const QVariantMap &entry)
{
    if (!isRow(row))
        return false;
    _entries[row] = entry;
    Q_EMIT rowsChanged(row, row);
    Q_EMIT edited();
    return true;
}

bool TLScheduleList::remove(int row)
{
    // Removal alone never empties a list that holds one or more entries.
    if (!isRow(row) || count() < 2)
        return false;
    _entries.removeAt(row);
    Q_EMIT rowsRemoved(row, row);
    Q_EMIT edited();
    return true;
}

bool TLScheduleList::sortOrderFlag()
{
    return sortOrder;
}

void TLScheduleList::setSortOrderFlag(bool flag)
{
    sortOrder = flag;
}
