#include "system/backends/OSKRtcPowerEventScheduler.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/backends/OSKRtcClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRtcScheduler, "tarnoly.system.rtc", QtWarningMsg)

namespace {

const QString scheduledByKey = QStringLiteral("scheduledby");
const QString eventTypeKey = QStringLiteral("eventtype");
const QString timeKey = QStringLiteral("time");

QString tablePath()
{
    return OSKPaths::resolve(OSKPaths::scheduledPowerEvents);
}

bool isAhead(const OSKScheduledPowerEvent &event, const QDateTime &now)
{
    return event.time > now;
}

std::optional<OSKScheduledPowerEvent> eventFromRecord(const QVariant &record)
{
    if (record.metaType().id() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = record.toMap();
    const QVariant by = map.value(scheduledByKey);
    const QVariant type = map.value(eventTypeKey);
    const QVariant time = map.value(timeKey);
    if (by.metaType().id() != QMetaType::QString || type.metaType().id() != QMetaType::QString ||
        time.metaType().id() != QMetaType::QDateTime || !time.toDateTime().isValid())
        return std::nullopt;
    return OSKScheduledPowerEvent{by.toString(), type.toString(), time.toDateTime()};
}

// The RTC counts whole seconds and the table keeps whole seconds, so events are compared as stored.
qint64 secondOf(const QDateTime &date)
{
    return date.toSecsSinceEpoch();
}

bool sameEvent(const OSKScheduledPowerEvent &a, const OSKScheduledPowerEvent &b)
{
    return a.scheduledBy == b.scheduledBy && a.eventType == b.eventType &&
           secondOf(a.time) == secondOf(b.time);
}

// sysfs takes a value in one write and answers EBUSY or EINVAL on that write; the file is never created,
// so a machine (or staged root) without the RTC's file has no alarm to set.
bool writeWholeValue(const QString &path, const QByteArray &value)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        qCDebug(lcRtcScheduler) << "cannot open" << path << ::strerror(errno);
        return false;
    }
    ssize_t written;
    do {
        written = ::write(fd, value.constData(), size_t(value.size()));
    } while (written < 0 && errno == EINTR);
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (written != value.size() || !closed) {
        qCDebug(lcRtcScheduler) << "cannot write" << value << "to" << path << ::strerror(writeError);
        return false;
    }
    return true;
}

} // namespace

OSKRtcPowerEventScheduler::OSKRtcPowerEventScheduler(std::unique_ptr<OSKWakeAlarmTimer> alarmTimer)
    : _alarmTimer(std::move(alarmTimer))
{}

QList<OSKScheduledPowerEvent> OSKRtcPowerEventScheduler::readTable() const
{
    const QString path = tablePath();
    if (!QFileInfo::exists(path))
        return {};
    const std::optional<QVariant> table = OSKPropertyList::readFile(path);
    if (!table || table->metaType().id() != QMetaType::QVariantList) {
        // Left in place, an unreadable table would refuse every change for good; set aside, it stays
        // there for whoever wants to look at it, and scheduling starts afresh.
        const QString aside = path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(path, aside);
        qCWarning(lcRtcScheduler) << "unreadable table of scheduled events moved to" << aside;
        return {};
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<OSKScheduledPowerEvent> events;
    for (const QVariant &record : table->toList()) {
        const std::optional<OSKScheduledPowerEvent> event = eventFromRecord(record);
        if (event && isAhead(*event, now))
            events.append(*event);
    }
    return events;
}

bool OSKRtcPowerEventScheduler::writeTable(const QList<OSKScheduledPowerEvent> &events) const
{
    QVariantList records;
    for (const OSKScheduledPowerEvent &event : events)
        records.append(QVariantMap{{scheduledByKey, event.scheduledBy},
                                   {eventTypeKey, event.eventType},
                                   {timeKey, event.time.toUTC()}});
    const QString path = tablePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    OSKPropertyList::WriteOptions options;
    options.permissions = 0644;
    return OSKPropertyList::writeFile(records, path, options);
}

bool OSKRtcPowerEventScheduler::scheduleEvent(const OSKScheduledPowerEvent &event)
{
    if (!event.time.isValid())
        return false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A date already past can wake nothing; it would only be pruned again.
    if (!isAhead(event, now))
        return false;
    OSKScheduledPowerEvent stored = event;
    stored.time = QDateTime::fromSecsSinceEpoch(secondOf(event.time), QTimeZone::utc());
    QList<OSKScheduledPowerEvent> events = readTable();
    events.append(stored);
    if (!writeTable(events))
        return false;
    return armAlarm();
}

QList<bool> OSKRtcPowerEventScheduler::scheduleEvents(const QList<OSKScheduledPowerEvent> &events)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<OSKScheduledPowerEvent> table = readTable();
    QList<bool> kept;
    kept.reserve(events.size());
    for (const OSKScheduledPowerEvent &event : events) {
        const bool usable = event.time.isValid() && isAhead(event, now);
        kept.append(usable);
        if (!usable)
            continue;
        OSKScheduledPowerEvent stored = event;
        stored.time = QDateTime::fromSecsSinceEpoch(secondOf(event.time), QTimeZone::utc());
        table.append(stored);
    }
    if (!kept.contains(true))
        return kept;
    const bool written = writeTable(table);
    const bool armed = written && armAlarm();
    if (!armed)
        std::fill(kept.begin(), kept.end(), false);
    return kept;
}

qsizetype
OSKRtcPowerEventScheduler::cancelEvents(const std::function<bool(const OSKScheduledPowerEvent &)> &matches)
{
    QList<OSKScheduledPowerEvent> table = readTable();
    const qsizetype removed = table.removeIf(matches);
    if (removed == 0)
        return 0;
    const bool written = writeTable(table);
    // The alarm follows the table even when the table could not be written: it still holds the events.
    armAlarm();
    return written ? removed : 0;
}

bool OSKRtcPowerEventScheduler::cancelEvent(const OSKScheduledPowerEvent &event)
{
    QList<OSKScheduledPowerEvent> events = readTable();
    const auto match = std::find_if(events.begin(), events.end(),
                                    [&](const auto &stored) { return sameEvent(stored, event); });
    if (match == events.end())
        return false;
    events.erase(match);
    const bool written = writeTable(events);
    // The alarm follows the table even when the table could not be written: it still holds the event.
    const bool armed = armAlarm();
    return written && armed;
}

QList<OSKScheduledPowerEvent> OSKRtcPowerEventScheduler::scheduledEvents() const
{
    return readTable();
}

bool OSKRtcPowerEventScheduler::armAlarm()
{
    const QList<OSKScheduledPowerEvent> events = readTable();
    std::optional<QDateTime> earliest;
    for (const OSKScheduledPowerEvent &event : events)
        if (!earliest || event.time < *earliest)
            earliest = event.time;
    holdAlarmTimer(events);
    return writeWakeAlarm(earliest);
}

bool OSKRtcPowerEventScheduler::writeWakeAlarm(const std::optional<QDateTime> &date) const
{
    const QString path = OSKPaths::resolve(OSKPaths::rtcWakeAlarm);
    // The slot refuses a new time while armed, whoever armed it: it is cleared first, every time.
    if (!writeWholeValue(path, QByteArrayLiteral("0")))
        return false;
    if (!date)
        return true;
    return writeWholeValue(path, QByteArray::number(OSKRtcClock::rtcSecondsFromDate(*date)));
}

void OSKRtcPowerEventScheduler::holdAlarmTimer(const QList<OSKScheduledPowerEvent> &events)
{
    if (!_alarmTimer || !_alarmTimer->isValid())
        return;
    // Only wake events: an alarm timer brings a machine out of suspend, never out of soft-off.
    std::optional<QDateTime> earliestWake;
    for (const OSKScheduledPowerEvent &event : events)
        if (event.eventType == wakeEventType && (!earliestWake || event.time < *earliestWake))
            earliestWake = event.time;
    const bool held = earliestWake ? _alarmTimer->arm(*earliestWake) : _alarmTimer->disarm();
    if (!held)
        qCWarning(lcRtcScheduler) << "the alarm timer refused" << earliestWake.value_or(QDateTime());
}
