#pragma once

#include "system/backends/OSKPowerController.h"

#include <QDateTime>

// The real-time clock as the power controller: its sysfs attributes (sys/class/rtc/rtc0) and the
// kernel's driver report (proc/driver/rtc), both under the install root. One alarm serves both waking
// and powering on, so "AutoWake" and "AutoPower" describe the same date.
class OSKRtcPowerController : public OSKPowerController
{
public:
    bool isPresent() const override;
    std::optional<QVariantMap> properties() const override;

    // Local wall-clock seconds from 1 January 1904, the count "AutoPower" uses, and back.
    static qint64 localSecondsSince1904(const QDateTime &date);
    static QDateTime dateFromLocalSecondsSince1904(qint64 seconds);

private:
    std::optional<QDateTime> alarmDate(const QVariantMap &driverReport) const;
};
