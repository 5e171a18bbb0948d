#pragma once

#include <QString>
#include <QStringList>

// The keys of the preferences file and of its schedule entries, as every reader spells them.
class TLScheduleKeys
{
public:
    static inline const QString checkUpdates = QStringLiteral("Check Updates");
    static inline const QString checkUpdatesFrequency = QStringLiteral("Check Updates Frequency");
    static inline const QString showInMenuBar = QStringLiteral("Show In Menu Bar");
    static inline const QString enableNetworkAdministration = QStringLiteral("Enable Network Administration");
    static inline const QString prefsVersion = QStringLiteral("Prefs Version");
    static inline const QString scheduleArray = QStringLiteral("Schedule Array");

    static inline const QString isEnabled = QStringLiteral("Is Enabled");
    static inline const QString actionType = QStringLiteral("Action Type");
    static inline const QString actionHour = QStringLiteral("Action Hour");
    static inline const QString actionMinute = QStringLiteral("Action Minute");
    static inline const QString actionParameters = QStringLiteral("Action Parameters");
    static inline const QString actionDate = QStringLiteral("Action Date");

    // The "Action Parameters" that every plug-in understands.
    static inline const QString alert = QStringLiteral("Alert");
    static inline const QString delayBeforeAlert = QStringLiteral("Delay before alert");
    static inline const QString needsWakeUp = QStringLiteral("Needs Wake Up");
    static inline const QString needsStartup = QStringLiteral("Needs Startup");

    // The quit-applications plug-in's parameters: an array of {name, kill} dictionaries.
    static inline const QString applicationsToQuit = QStringLiteral("Applications to quit");
    static inline const QString applicationName = QStringLiteral("Application name");
    static inline const QString kill = QStringLiteral("Kill");

    // The day keys in the order the enabled test walks them.
    static inline const QStringList daysFromMonday{
        QStringLiteral("Active On Monday"),    QStringLiteral("Active On Tuesday"),
        QStringLiteral("Active On Wednesday"), QStringLiteral("Active On Thursday"),
        QStringLiteral("Active On Friday"),    QStringLiteral("Active On Saturday"),
        QStringLiteral("Active On Sunday")};
    // The same keys indexed by weekday number, 0 for Sunday.
    static inline const QStringList daysFromSunday{
        QStringLiteral("Active On Sunday"),   QStringLiteral("Active On Monday"),
        QStringLiteral("Active On Tuesday"),  QStringLiteral("Active On Wednesday"),
        QStringLiteral("Active On Thursday"), QStringLiteral("Active On Friday"),
        QStringLiteral("Active On Saturday")};
};
