#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

class OSKBundle;

// What every side of an action plug-in answers, whichever process holds it: its bundle, its identifier,
// the parameters and date of the occurrence it serves, and the two time limits the schedule applies.
// The class operations `initializeClass(OSKBundle *)` (bool) and `terminateClass()` are static members
// that the class registry finds on the class; TLPlugIn provides both.
class TLPlugInProtocol
{
public:
    virtual ~TLPlugInProtocol() = default;

    virtual OSKBundle *bundle() const = 0;
    virtual QString pluginIdentifier() const = 0;
    // Nothing as argument leaves the object without a parameter dictionary.
    virtual void setParameters(const std::optional<QVariantMap> &parameters) = 0;
    // The object's own dictionary, not a copy; nothing when it has none.
    virtual QVariantMap *parameters() = 0;
    virtual const QVariantMap *parameters() const = 0;
    virtual void setCalendarDate(const std::optional<QDateTime> &date) = 0;
    virtual std::optional<QDateTime> calendarDate() const = 0;
    // Seconds ahead of the occurrence at which the warning starts; -1 for no warning.
    virtual qint64 timeBeforeSelfAnticipation() const = 0;
    // Seconds (negative) by which an occurrence may be late and still be acted on.
    virtual qint32 timeOut() const = 0;
};
