#pragma once

#include <QVariantMap>

#include <optional>

// The hardware that keeps the machine's wake and power-on alarm while it sleeps or is off, and what it
// says about itself. The keys "AutoWake" (seconds from now until the alarm) and "AutoPower" (the alarm in
// local seconds from 1 January 1904) carry the alarm when one is set and still ahead.
class OSKPowerController
{
public:
    static inline const QString autoWakeKey = QStringLiteral("AutoWake");
    static inline const QString autoPowerKey = QStringLiteral("AutoPower");

    virtual ~OSKPowerController() = default;
    virtual bool isPresent() const = 0;
    // Nothing when there is no such hardware or it cannot be read.
    virtual std::optional<QVariantMap> properties() const = 0;
};
