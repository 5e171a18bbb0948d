/*
 * Expands the usable schedule entries into one list of upcoming occurrences, sorted by time. Map
 * entries that are schedulable and whose action type is in the plug-in table are kept, each with a
 * pointer to its plug-in. Each pass asks TLSchedule::create for every kept entry at the current
 * reference date, drops null and retired results, then moves the reference on one day. Passes stop
 * once there are occurrencesPerEntry per kept entry, or after maximumDays passes.
 */
#include "TLScheduleBuilder.h"

#include "TLSchedule.h"
#include "foundation/TLScheduleKeys.h"

#include "foundation/OSKValueReader.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>

QDateTime TLScheduleBuilder::referenceDate(const QDateTime &now)
{
    // A local-time date is moved into the system zone once, so every later addDays works in that
    // one zone; dates carrying UTC, an offset or a zone pass unchanged.
    return now.timeSpec() == Qt::LocalTime ? now.toTimeZone(QTimeZone::systemTimeZone()) : now;
}

bool TLScheduleBuilder::isUsable(const QVariantMap &entry, const TLPlugInTable &pluginTypes)
{
    return TLSchedule::isSchedulable(entry) &&
           pluginTypes.contains(entry.value(TLScheduleKeys::actionType).toString());
}

TLScheduleBuilder::Result TLScheduleBuilder::build(const QVariantList &entries,
                                                   const TLPlugInTable &pluginTypes,
                                                   const QDateTime &referenceDate,
                                                   TLScheduleEnvironment &environment,
                                                   const std::function<bool(const TLSchedule &)> &isRetired)
{
    struct Kept
    {
        QVariantMap entry;
        const TLLoadedPlugIn *plugIn;
    };
    std::vector<Kept> kept;
    for (const QVariant &value : entries) {
        if (value.typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap entry = value.toMap();
        if (!isUsable(entry, pluginTypes))
            continue;
        const auto plugIn = pluginTypes.constFind(entry.value(TLScheduleKeys::actionType).toString());
        // constFind cannot miss here, because isUsable has just checked that the table contains
        // the key.
        kept.push_back({std::move(entry), &plugIn.value()});
    }

    Result result;
    result.keptEntries = qint32(kept.size());
    // For example, three kept entries want six occurrences. With no kept entries this is 0: one
    // empty pass still runs, so days ends at 1.
    const std::size_t wanted = std::size_t(occurrencesPerEntry) * kept.size();
    QSet<std::size_t> productive;
    QDateTime reference = referenceDate;
    do {
        for (std::size_t i = 0; i < kept.size(); ++i) {
            std::unique_ptr<TLSchedule> schedule =
                TLSchedule::create(kept[i].entry, *kept[i].plugIn, reference, environment);
            // A retired occurrence is only skipped; the same entry may still yield on a later
            // pass, at a later reference date.
            if (!schedule || (isRetired && isRetired(*schedule)))
                continue;
            // Indices go in a set, so an entry that yields on several days counts once.
            productive.insert(i);
            result.events.push_back(std::move(schedule));
        }
        reference = reference.addDays(1); // a calendar day: days of 23 or 25 hours would skip or repeat one
        ++result.days;
        // A pass is never split, so the list may end longer than wanted. For example, two entries
        // want 4: three occurrences on day 1 and two on day 2 give 5.
        if (result.events.size() < wanted && result.days >= maximumDays) {
            result.cutShort = true;
            break;
        }
    } while (result.events.size() < wanted);

    // Stable, so that entries at one minute keep the order the user gave them.
    std::stable_sort(
        result.events.begin(), result.events.end(),
        [](const std::unique_ptr<TLSchedule> &a, const std::unique_ptr<TLSchedule> &b) { return *a < *b; });
    result.productiveEntries = qint32(productive.size());
    return result;
}
