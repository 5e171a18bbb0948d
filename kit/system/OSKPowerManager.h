#pragma once

#include "system/backends/OSKPowerAnnouncementSource.h"
#include "system/backends/OSKPowerEventScheduler.h"
#include "system/backends/OSKSleepService.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class OSKSignalPipe;

// The system's one contact with the machine's power management: schedules and cancels the wake and
// power-on events tagged "com.tarnoly", forces sleep, and turns the system's sleep, wake and power-off
// announcements (and the termination signal) into notifications of the process, acknowledging each.
// Announcements and the signal are handled on the event loop of the thread that made the manager.
class OSKPowerManager : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 systemWillPowerOffMessage =
        OSKPowerAnnouncementSource::systemWillPowerOffMessage;
    static constexpr quint32 systemWillSleepMessage = OSKPowerAnnouncementSource::systemWillSleepMessage;
    static constexpr quint32 systemHasPoweredOnMessage =
        OSKPowerAnnouncementSource::systemHasPoweredOnMessage;

    static inline const QString autoWakeKind = QStringLiteral("AutoWake");
    static inline const QString autoWakePrivKind = QStringLiteral("AutoWakePriv");
    static inline const QString autoPowerKind = QStringLiteral("AutoPower");
    static inline const QString autoPowerPrivKind = QStringLiteral("AutoPowerPriv");
    // The name the system's events are scheduled under; removal touches no other program's events.
    static inline const QString scheduledBy = QStringLiteral("com.tarnoly");
    // The auxiliary key posted after a wake, so that the session sees input activity.
    static constexpr quint32 wakeActivityKey = 255;

    struct Backends
    {
        std::unique_ptr<OSKPowerEventScheduler> scheduler;
        std::unique_ptr<OSKSleepService> sleepService;
        std::unique_ptr<OSKPowerAnnouncementSource> announcements;
    };
    // This platform's: the RTC's table and alarm (with an alarm timer only for the real root), and
    // logind on the given bus for sleep and announcements.
    static Backends linuxBackends(const QDBusConnection &systemBus = QDBusConnection::systemBus());

    // The shared instance, made on first use with linuxBackends() on the system bus; it lives, registered
    // for announcements, until the process ends. initialize() only makes sure it exists.
    static void initialize();
    static OSKPowerManager *sharedInstance();

    // An instance of its own, registered for the backends' announcements and for SIGTERM.
    explicit OSKPowerManager(Backends backends, QObject *parent = nullptr);
    ~OSKPowerManager() override;

    // Posts what the message code announces and acknowledges the announcement; unknown codes (such as
    // a question whether the system may sleep) are acknowledged without a notification.
    void systemPowerHasChanged(quint32 messageCode, quintptr messageArgument);
    // Adds one event of an exactly spelled kind at the date; false when it was not scheduled (a date not
    // ahead never is).
    [[nodiscard]] bool setAutoEvent(const QString &kind, const QDateTime &date);
    struct AutoEvent
    {
        QString kind;
        QDateTime date;
    };
    // setAutoEvent for many events with one change to the table and at most one run of the fallback tool;
    // says for each whether it was scheduled.
    [[nodiscard]] QList<bool> setAutoEvents(const QList<AutoEvent> &events);
    // Cancels every event of the kind's type (named without regard to case) scheduled under "com.tarnoly".
    void cancelAutoEvents(const QString &kind);
    // Every wake and power-on event scheduled under "com.tarnoly" replaced by these, in one change to the
    // table and one setting of the alarm, which thus never goes without the earliest event; the log
    // lines of setAutoEvent are written for each event all the same.
    [[nodiscard]] QList<bool> replaceAutoEvents(const QList<AutoEvent> &events);
    // Logs and sleeps now; false when the machine refused (the error is logged) or there was nobody to
    // ask (nothing more is logged).
    [[nodiscard]] bool sleepSystem();

    [[nodiscard]] static bool setWakeDate(const QDateTime &date);
    [[nodiscard]] static bool setStartupDate(const QDateTime &date);
    // Wake and power-on events at many dates at once, in the given order.
    [[nodiscard]] static QList<bool> setAutoEventDates(const QList<AutoEvent> &events);
    // replaceAutoEvents on the shared instance: what a schedule application does.
    [[nodiscard]] static QList<bool> replaceAutoEventDates(const QList<AutoEvent> &events);
    static void removeWakeDate();
    static void removeStartupDate();
    static void removeAutoEvents(const QString &kind);
    [[nodiscard]] static bool forceSleep();

    // What the RTC holds, read afresh on every call.
    static bool autoEventsSupported();
    static std::optional<QDateTime> wakeDate();
    static std::optional<QDateTime> startupDate();
    static std::optional<QVariantMap> pmuProperties();

Q_SIGNALS:
    void systemWillSleep();
    void systemDidWake();
    void systemWillPowerOff();

private:
    void terminationSignalReceived(int signalNumber);
    // The one change behind every scheduling and cancelling operation.
    QList<bool> changeAutoEvents(const OSKPowerEventMatcher &removed, const QList<AutoEvent> &events);
    // Runs the tool for the earliest of the date and the table's events ahead; false when it failed or
    // there was no date ahead to give it.
    bool runFallbackTool(const std::optional<QDateTime> &date);
    void armAlarm();

    Backends _backends;
    OSKSignalPipe *_signalPipe = nullptr;
};
