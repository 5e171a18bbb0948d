#include "system/backends/OSKRtcPowerController.h"

#include "foundation/OSKPaths.h"
#include "system/backends/OSKRtcClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

// Seconds from 1 January 1904 to 1 January 1970, both at midnight.
constexpr qint64 secondsFrom1904To1970 = 2082844800;

// The attributes that describe the clock and its alarm; the folder holds more (power, device links).
const char *const rtcAttributes[] = {"name",      "date",    "time",          "since_epoch",
                                     "wakealarm", "hctosys", "max_user_freq", "offset"};

std::optional<QString> readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Attributes are one short line; the driver report a screenful. Anything longer is not the RTC's.
    const QByteArray text = file.read(qint64(64) * 1024);
    if (text.isNull() && file.error() != QFileDevice::NoError)
        return std::nullopt;
    return QString::fromUtf8(text);
}

// "alrm_time\t: 06:30:00" lines, as the kernel's RTC driver reports itself.
void addDriverReport(QVariantMap &properties, const QString &report)
{
    for (const QString &line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed();
        if (!key.isEmpty())
            properties.insert(key, line.mid(colon + 1).trimmed());
    }
}

} // namespace

bool OSKRtcPowerController::isPresent() const
{
    return QFileInfo(OSKPaths::resolve(OSKPaths::rtcFolder)).isDir() ||
           QFileInfo::exists(OSKPaths::resolve(OSKPaths::rtcDriverInfo));
}

std::optional<QVariantMap> OSKRtcPowerController::properties() const
{
    if (!isPresent())
        return std::nullopt;
    QVariantMap properties;
    const QDir folder(OSKPaths::resolve(OSKPaths::rtcFolder));
    for (const char *attribute : rtcAttributes) {
        const QString name = QString::fromLatin1(attribute);
        if (const std::optional<QString> value = readText(folder.filePath(name)))
            properties.insert(name, value->trimmed());
    }
    if (const std::optional<QString> report = readText(OSKPaths::resolve(OSKPaths::rtcDriverInfo)))
        addDriverReport(properties, *report);

    const std::optional<QDateTime> alarm = alarmDate(properties);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (alarm && *alarm > now) {
        properties.insert(autoWakeKey, quint64(now.secsTo(*alarm)));
        properties.insert(autoPowerKey, localSecondsSince1904(*alarm));
    }
    return properties;
}

std::optional<QDateTime> OSKRtcPowerController::alarmDate(const QVariantMap &properties) const
{
    // sysfs answers an empty value when no alarm is set.
    bool isNumber = false;
    const qint64 seconds = properties.value(QStringLiteral("wakealarm")).toString().toLongLong(&isNumber);
    if (isNumber && seconds > 0)
        return OSKRtcClock::dateFromRtcSeconds(seconds);

    // Older drivers only report the alarm in the driver report, in the RTC's own count.
    if (properties.value(QStringLiteral("alarm_IRQ")).toString() != QLatin1String("yes"))
        return std::nullopt;
    const QDate date =
        QDate::fromString(properties.value(QStringLiteral("alrm_date")).toString(), u"yyyy-MM-dd");
    const QTime time =
        QTime::fromString(properties.value(QStringLiteral("alrm_time")).toString(), u"HH:mm:ss");
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return OSKRtcClock::dateFromRtcSeconds(QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch());
}

qint64 OSKRtcPowerController::localSecondsSince1904(const QDateTime &date)
{
    const QDateTime local = date.toLocalTime();
    return QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch() + secondsFrom1904To1970;
}

QDateTime OSKRtcPowerController::dateFromLocalSecondsSince1904(qint64 seconds)
{
    const QDateTime wallClock =
        QDateTime::fromSecsSinceEpoch(seconds - secondsFrom1904To1970, QTimeZone::utc());
    return QDateTime(wallClock.date(), wallClock.time(), Qt::LocalTime);
}
