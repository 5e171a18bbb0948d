#pragma once

#include <QString>

// The one table of the system's fixed paths, each written once as it reads on an installed machine,
// and their resolution under the install root ("/", or the folder that TARNOLY_ROOT names).
class OSKPaths
{
public:
    static inline const QString preferencesFile = QStringLiteral("/Library/Preferences/com.tarnoly.plist");
    static inline const QString logFile = QStringLiteral("/var/log/tarnoly.log");
    static inline const QString socketFolder = QStringLiteral("/private/var/tmp/com.tarnoly");
    static inline const QString applicationBundle = QStringLiteral("/Applications/Tarnoly.app");
    static inline const QString daemonExecutable =
        QStringLiteral("/Applications/Tarnoly.app/Contents/Resources/tarnolyd");
    static inline const QString plugInsFolder =
        QStringLiteral("/Applications/Tarnoly.app/Contents/Resources/Tarnoly.prefPane/Contents/PlugIns");
    static inline const QString killall = QStringLiteral("/usr/bin/killall");
    static inline const QString osRelease = QStringLiteral("/etc/os-release");
    static inline const QString scheduledPowerEvents =
        QStringLiteral("/var/lib/tarnoly/scheduled-power-events.plist");
    static inline const QString rtcWakeAlarm = QStringLiteral("/sys/class/rtc/rtc0/wakealarm");
    static inline const QString rtcFolder = QStringLiteral("/sys/class/rtc/rtc0");
    static inline const QString rtcDriverInfo = QStringLiteral("/proc/driver/rtc");
    static inline const QString powerState = QStringLiteral("/sys/power/state");
    static inline const QString rtcwake = QStringLiteral("/usr/sbin/rtcwake");
    static inline const QString adjtime = QStringLiteral("/etc/adjtime");
    static inline const QString uinputDevice = QStringLiteral("/dev/uinput");
    // The running kernel's process table: read as it stands, never resolved under the install root.
    static inline const QString processTable = QStringLiteral("/proc");

    // The install root, without a trailing slash: empty for "/".
    static QString root();
    // An absolute system path as it lies under the install root.
    static QString resolve(const QString &systemPath);
};
