#pragma once

#include "update/TLUpdateCheckerProtocol.h"

#include <QDateTime>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

class OSKUserDefaults;

// The agent's update checks: whether an automatic check is due, one check at a time in the order asked
// on a worker thread of their own, "Last Update Check" in the agent's defaults, and which panel each
// outcome shows. The agent's controller owns one, made on its main thread, and shows the panels.
class TLUserAgentUpdateChecks : public QObject
{
    Q_OBJECT

public:
    static inline const QString lastUpdateCheckKey = QStringLiteral("Last Update Check");
    static inline const QString queueLabel = QStringLiteral("-[TLUserAgentController checkUpdatesManually:]");
    // Keys of the agent's localization table.
    static inline const QString serverUnreachableMessage = QStringLiteral("Acces au site impossible");
    static inline const QString upToDateMessage = QStringLiteral("Version OK");
    static inline const QString newVersionFormat = QStringLiteral("Nouvelle version dispo %@");
    static inline const QString laterButton = QStringLiteral("Pas encore");
    static inline const QString downloadButton = QStringLiteral("Télécharger maintenant");

    struct Environment
    {
        TLUpdateCheckerProtocol *checker = nullptr;
        // The agent's own defaults, which keep "Last Update Check"; used on the main thread only.
        OSKUserDefaults *defaults = nullptr;
        // What the agent shows, called on the main thread while the check waits until the panel is up.
        // The simple panel with the localized text of a key of the agent's table:
        std::function<void(const QString &messageKey)> showSimplePanel;
        // The update panel: "Nouvelle version dispo %@" with the version; "Pas encore" closes it,
        // "Télécharger maintenant" opens the address (when there is one) and closes it.
        std::function<void(const QString &version, const std::optional<QUrl> &downloadURL)> showUpdatePanel;
        std::function<QDateTime()> clock = [] {
            return QDateTime::currentDateTime();
        };
    };

    explicit TLUserAgentUpdateChecks(Environment environment, QObject *parent = nullptr);
    ~TLUserAgentUpdateChecks() override;

    // Seconds that must pass between automatic checks for a "Check Updates Frequency" (0 daily, 1 weekly,
    // 2 monthly); nothing for any other value, which checks at every tick.
    static std::optional<qint64> minimumInterval(qint64 frequency);
    // Whether an automatic check is due, given the stored "Last Update Check" (any value; only a date
    // counts as one). A last check later than now counts as none: the clock was set back.
    static bool isAutomaticCheckDue(qint64 frequency, const QVariant &lastCheck, const QDateTime &now);

    // The menu entry and "UserAgentMustCheckUpdates": a manual check whose failure is reported.
    void checkUpdatesMenu();
    // The timer (manual false) and the menu (manual true): queues a check when one is due.
    void checkUpdatesManually(bool manual, qint64 checkUpdateFrequency);
    bool autoUpdatesChecking() const { return _autoUpdatesChecking; }

    // One check as the worker runs it: asks the server, stores the date, shows what the outcome calls for.
    void performCheck(bool manual);
    // Serves the calling (main) thread's events until every queued check has ended; false on time-out.
    bool waitForChecks(int timeoutMs);

private:
    void show(const QString &messageKey);
    void onMainThread(const std::function<void()> &work);

    Environment _environment;
    std::atomic<bool> _autoUpdatesChecking{true};
    // The last check failed: a failure was met since the server was last reached.
    std::atomic<bool> _failureReported{false};
    std::atomic<int> _pendingChecks{0};
    QThread _queue;
    QObject *_queueContext = nullptr; // lives on _queue; checks are queued to it
};
