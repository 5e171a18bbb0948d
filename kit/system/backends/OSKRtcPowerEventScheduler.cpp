#include "system/backends/OSKRtcPowerEventScheduler.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKPlainFile.h"
#include "foundation/OSKPropertyList.h"
#include "system/OSKLog.h"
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
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRtcScheduler, "tarnoly.system.rtc", QtWarningMsg)

namespace {

const QString scheduledByKey = QStringLiteral("scheduledby");
const QString eventTypeKey = QStringLiteral("eventtype");
const QString timeKey = QStringLiteral("time");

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

// How far reading the table's file got. Only a file read to its end that is no table is set aside: a
// table that could not be read this time (no descriptor left, an I/O error) may read fine the next.
enum class TableFileState { Missing, Unreadable, Read };

struct TableFile
{
    TableFileState state;
    QByteArray data;
};

TableFile readTableFile(const QString &path)
{
    // A link in the table's place is refused, not read: the next change would write where it leads.
    const OSKPlainFile file = OSKPlainFile::open(path, O_RDONLY);
    const int fd = file.descriptor;
    if (fd < 0) {
        if (errno == ENOENT)
            return {TableFileState::Missing, {}};
        if (file.refused) {
            OSKLog("%@", OSKPlainFile::refusalMessage(path));
            return {TableFileState::Unreadable, {}};
        }
        qCWarning(lcRtcScheduler) << "cannot open the table of scheduled events" << path << ::strerror(errno);
        return {TableFileState::Unreadable, {}};
    }
    QByteArray data;
    char buffer[16384];
    // One byte past the largest property list read tells a file too large from one that just fits.
    while (data.size() <= OSKPropertyList::maximumFileSize) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            qCWarning(lcRtcScheduler)
                << "cannot read the table of scheduled events" << path << ::strerror(errno);
            ::close(fd);
            return {TableFileState::Unreadable, {}};
        }
        if (count == 0)
            break;
        data.append(buffer, count);
    }
    ::close(fd);
    return {TableFileState::Read, data};
}

// Held by every change to the table, from its reading to the alarm that follows it; closing the
// descriptor releases the lock, also when the process dies holding it.
class TableLock
{
public:
    TableLock()
    {
        const QString path = OSKRtcPowerEventScheduler::lockPath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return;
        // Root takes this lock: a link in its place would have root create or open its target.
        const OSKPlainFile file = OSKPlainFile::open(path, O_RDONLY | O_CREAT, 0644);
        _fd = file.descriptor;
        if (_fd < 0) {
            if (file.refused)
                OSKLog("%@", OSKPlainFile::refusalMessage(path));
            else
                qCWarning(lcRtcScheduler) << "cannot open" << path << ::strerror(errno);
            return;
        }
        while (::flock(_fd, LOCK_EX) != 0) {
            if (errno == EINTR)
                continue;
            qCWarning(lcRtcScheduler) << "cannot lock" << path << ::strerror(errno);
            ::close(_fd);
            _fd = -1;
            return;
        }
    }
    ~TableLock()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

    bool isHeld() const { return _fd >= 0; }

private:
    int _fd = -1;
};

} // namespace

OSKRtcPowerEventScheduler::OSKRtcPowerEventScheduler(std::unique_ptr<OSKWakeAlarmTimer> alarmTimer)
    : _alarmTimer(std::move(alarmTimer))
{}

QString OSKRtcPowerEventScheduler::tablePath()
{
    return OSKPaths::resolve(OSKPaths::scheduledPowerEvents);
}

QString OSKRtcPowerEventScheduler::lockPath()
{
    return tablePath() + QStringLiteral(".lock");
}

std::optional<QList<OSKScheduledPowerEvent>> OSKRtcPowerEventScheduler::readTable(Purpose purpose) const
{
    const QString path = tablePath();
    const TableFile file = readTableFile(path);
    if (file.state == TableFileState::Missing)
        return QList<OSKScheduledPowerEvent>();
    if (file.state == TableFileState::Unreadable)
        return std::nullopt;
    const std::optional<QVariant> table = file.data.size() > OSKPropertyList::maximumFileSize
                                              ? std::nullopt
                                              : OSKPropertyList::fromData(file.data);
    if (!table || table->metaType().id() != QMetaType::QVariantList) {
        // Left in place, a table that is no table would refuse every change for good; set aside by the
        // next change (a reader leaves it alone), it stays there for whoever wants to look at it, and
        // scheduling starts afresh.
        if (purpose == Purpose::Changing) {
            const QString aside = path + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::rename(path, aside);
            qCWarning(lcRtcScheduler) << "unreadable table of scheduled events moved to" << aside;
        }
        return QList<OSKScheduledPowerEvent>();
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
    const auto written = OSKPropertyList::writeFile(records, path, options);
    if (!written && written.error() == OSKPropertyList::WriteFailure::Refused)
        OSKLog("%@", OSKPlainFile::refusalMessage(path));
    return written.has_value();
}

OSKScheduleResult OSKRtcPowerEventScheduler::replaceEvents(const OSKPowerEventMatcher &removed,
                                                           const QList<OSKScheduledPowerEvent> &events)
{
    OSKScheduleResult result;
    result.kept.fill(false, events.size());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<OSKScheduledPowerEvent> additions;
    QList<qsizetype> added;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const OSKScheduledPowerEvent &event = events.at(i);
        // A date already past can wake nothing; it would only be pruned again.
        if (!event.time.isValid() || !isAhead(event, now))
            continue;
        OSKScheduledPowerEvent stored = event;
        stored.time = QDateTime::fromSecsSinceEpoch(secondOf(event.time), QTimeZone::utc());
        additions.append(stored);
        added.append(i);
    }
    if (additions.isEmpty() && !removed)
        return result;

    const TableLock lock;
    if (!lock.isHeld())
        return result;
    const std::optional<QList<OSKScheduledPowerEvent>> table = readTable(Purpose::Changing);
    if (!table)
        return result;
    QList<OSKScheduledPowerEvent> changed = *table;
    const qsizetype removedCount = removed ? changed.removeIf(removed) : 0;
    if (removedCount == 0 && additions.isEmpty())
        return result;
    changed.append(additions);
    const bool written = writeTable(changed);
    // The alarm follows the table even when the table could not be written: it still holds the events.
    const bool armed = armAlarmFor(written ? changed : *table);
    if (!written)
        return result;
    result.removed = removedCount;
    for (const qsizetype i : added)
        result.kept[i] = true;
    result.alarmSet = armed && !additions.isEmpty();
    return result;
}

bool OSKRtcPowerEventScheduler::cancelEvent(const OSKScheduledPowerEvent &event)
{
    const TableLock lock;
    if (!lock.isHeld())
        return false;
    const std::optional<QList<OSKScheduledPowerEvent>> table = readTable(Purpose::Changing);
    if (!table)
        return false;
    QList<OSKScheduledPowerEvent> remaining = *table;
    const auto match = std::find_if(remaining.begin(), remaining.end(),
                                    [&](const auto &stored) { return sameEvent(stored, event); });
    if (match == remaining.end())
        return false;
    remaining.erase(match);
    const bool written = writeTable(remaining);
    // The alarm follows the table even when the table could not be written: it still holds the event.
    const bool armed = armAlarmFor(written ? remaining : *table);
    return written && armed;
}

QList<OSKScheduledPowerEvent> OSKRtcPowerEventScheduler::scheduledEvents() const
{
    return readTable(Purpose::Reading).value_or(QList<OSKScheduledPowerEvent>());
}

bool OSKRtcPowerEventScheduler::armAlarm()
{
    // The lock keeps another program's change from clearing the slot between our "0" and our date; the
    // alarm is still set without it, as this is the last chance before a sleep.
    const TableLock lock;
    const std::optional<QList<OSKScheduledPowerEvent>> table = readTable(Purpose::Reading);
    // A table that could not be read this time says nothing about the events: the alarm stays as set.
    if (!table)
        return false;
    return armAlarmFor(*table);
}

bool OSKRtcPowerEventScheduler::armAlarmFor(const QList<OSKScheduledPowerEvent> &events)
{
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
    if (!_alarmTimer)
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
