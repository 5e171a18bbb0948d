#pragma once

#include "TLLoadedPlugIn.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class TLSchedule;
class TLScheduleEnvironment;

// Turns the schedule entries into the sorted list of their upcoming occurrences: the usable entries are
// expanded day by day from the reference date until the list holds two occurrences per entry.
class TLScheduleBuilder
{
public:
    static constexpr int occurrencesPerEntry = 2;
    // Entries whose plug-in accepts loading but never yields an occurrence would otherwise keep the
    // expansion going for ever; a month of days covers every weekly pattern twice over.
    static constexpr int maximumDays = 28;

    struct Result
    {
        std::vector<std::unique_ptr<TLSchedule>> events;
        // The entries kept: enabled, with an active day and a loaded plug-in.
        qint32 keptEntries = 0;
        // The entries that yielded at least one occurrence.
        qint32 productiveEntries = 0;
        // Days walked; maximumDays when the expansion was cut short.
        int days = 0;
        bool cutShort = false;
    };

    // `isRetired` names occurrences that must not come back (acted, or withdrawn by the agent).
    static Result build(const QVariantList &entries, const TLPlugInTable &pluginTypes,
                        const QDateTime &referenceDate, TLScheduleEnvironment &environment,
                        const std::function<bool(const TLSchedule &)> &isRetired = {});

    // The date an application expands from: `now` in the system's time zone, read here once for the
    // whole application, so that no date made from it asks the system for its zone again. A date that
    // carries a zone of its own keeps it.
    static QDateTime referenceDate(const QDateTime &now);

    // Whether the entry takes part in scheduling at all.
    static bool isUsable(const QVariantMap &entry, const TLPlugInTable &pluginTypes);
};
