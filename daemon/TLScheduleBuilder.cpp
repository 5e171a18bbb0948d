#include "TLScheduleBuilder.h"

#include "TLSchedule.h"
#include "TLScheduleKeys.h"

#include "foundation/OSKValueReader.h"

#include <QSet>

#include <algorithm>

bool TLScheduleBuilder::isUsable(const QVariantMap &entry, const QHash<QString, QString> &pluginTypes)
{
    if (!OSKValueReader::isNonZero(entry.value(TLScheduleKeys::isEnabled)))
        return false;
    const bool anyDay =
        std::any_of(TLScheduleKeys::daysFromMonday.cbegin(), TLScheduleKeys::daysFromMonday.cend(),
                    [&](const QString &key) { return OSKValueReader::isNonZero(entry.value(key)); });
    return anyDay && pluginTypes.contains(entry.value(TLScheduleKeys::actionType).toString());
}

TLScheduleBuilder::Result TLScheduleBuilder::build(const QVariantList &entries,
                                                   const QHash<QString, QString> &pluginTypes,
                                                   const QDateTime &referenceDate,
                                                   TLScheduleEnvironment &environment,
                                                   const std::function<bool(const TLSchedule &)> &isRetired)
{
    QVariantList kept;
    for (const QVariant &entry : entries)
        if (entry.typeId() == QMetaType::QVariantMap && isUsable(entry.toMap(), pluginTypes))
            kept.append(entry);

    Result result;
    result.keptEntries = qint32(kept.size());
    const std::size_t wanted = std::size_t(occurrencesPerEntry) * std::size_t(kept.size());
    QSet<qsizetype> productive;
    QDateTime reference = referenceDate;
    do {
        for (qsizetype i = 0; i < kept.size(); ++i) {
            const QVariantMap entry = kept.at(i).toMap();
            const QString path = pluginTypes.value(entry.value(TLScheduleKeys::actionType).toString());
            std::unique_ptr<TLSchedule> schedule = TLSchedule::create(entry, path, reference, environment);
            if (!schedule || (isRetired && isRetired(*schedule)))
                continue;
            productive.insert(i);
            result.events.push_back(std::move(schedule));
        }
        reference = reference.addDays(1); // a calendar day: days of 23 or 25 hours would skip or repeat one
        ++result.days;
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
