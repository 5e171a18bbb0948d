#pragma once

#include "TLDaemonAccessPolicy.h"
#include "TLLoadedPlugIn.h"
#include "TLSessionRequests.h"

#include "foundation/OSKNotification.h"
#include "ipc/TLCommunicationProtocol.h"
#include "system/OSKPeerLog.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class OSKAuthority;
class TLSchedule;
class TLScheduleEnvironment;

// The daemon's one controller: it holds the preferences as last read, the plug-in table, the upcoming
// occurrences and the pending tick, fires each occurrence when it falls due, and answers the other
// processes' requests.
class TLDaemonController : public QObject, public TLCommunicationProtocol
{
    Q_OBJECT

public:
    static inline const QString versionString = QStringLiteral("2.4.1");
    static constexpr int tickIntervalMs = 1000;
    // How far ahead of each whole second the tick runs.
    static constexpr int tickLeadMs = 5;
    static constexpr int defaultsRetryMs = 100;
    // The longest wait between two reads of a preferences file that could not be read.
    static constexpr int unreadableRetryMaximumMs = 10000;
    // The least time between two log lines of a failing read or write of the preferences.
    static constexpr int retryLogIntervalMs = 60000;
    static constexpr int receivedPrefsReloadMs = 10;
    static constexpr mode_t preferencesMode = 0644;

    // Publishes the controller, loads the plug-ins and applies the schedule.
    explicit TLDaemonController(QObject *parent = nullptr);
    // The same in a world of the caller's: its clock, console user and agent.
    explicit TLDaemonController(TLScheduleEnvironment &environment, QObject *parent = nullptr);
    ~TLDaemonController() override;

    void loadModules();
    void getPrefs();
    void receivePrefs(const OSKNotification &notification);
    void applyScheduleArray();
    void setPowerEventDates();
    void gonnaAct();
    void removeScheduleAtIndex(qint32 index);
    void userAgentAsksToRemoveSchedule(const OSKNotification &notification);
    void userAgentAsksToAct(const OSKNotification &notification);

    bool pong() const { return true; }
    QString version() const { return versionString; }
    std::optional<QVariantList> scheduleArray() const;
    void setScheduleArray(const QVariantList &entries);
    void reloadScheduleArray();
    QStringList availablePlugIns() const;
    [[noreturn]] void uninstall();

    // The upcoming occurrences, earliest first, and whether a tick is pending for them.
    const std::vector<std::shared_ptr<TLSchedule>> &events() const { return _eventsArray; }
    bool isTickPending() const { return _timerAction.isActive(); }
    // How long after it was set the pending read of the preferences waits; -1 when none is pending.
    int pendingPrefsReadMs() const { return _retryTimer.isActive() ? _retryTimer.interval() : -1; }

    // Whether the occurrence that a session's request names was sent to user `uid`'s session: a Cancel
    // of an occurrence that user was warned of, an action handed back that this daemon asked that
    // user's agent to take, and that is due now.
    bool isInSessionOf(const OSKNotification &notification, qint64 uid);

    void authorize(const OSKFrameCodec::Request &request, const OSKPeerCredentials &peer,
                   const Decide &decide) override;

protected:
    tl::expected<QVariant, OSKCallError> invokeOperation(const QString &operation,
                                                         const QVariantList &arguments,
                                                         const OSKPeerCredentials &peer) override;

private:
    static void threadUserAgentAsksToAct(const QVariantMap &userInfo);
    // Names one occurrence of one entry: its date, its plug-in and the entry's content.
    static QString occurrenceKey(const TLSchedule &schedule);
    QString preferencesPath() const;
    void armTick();
    // The tick's walk: the occurrences due as it begins, then one record examined (warned, acted,
    // removed as due), answering the index of the next record to examine.
    QSet<QString> occurrencesDue() const;
    bool firedTooLate() const;
    QDateTime currentBeat() const;
    std::size_t examine(std::size_t index, const QSet<QString> &dueAtStart);
    // Moves a preferences file that is no dictionary out of the way, logging where; false when it stays.
    bool setUnreadablePreferencesAside();
    void logRetry(const QString &line);
    // Reads the preferences again later: soon after a write; while the file stays unreadable, later and
    // later, or soon after it or its folder changes.
    void retryGetPrefs(bool unreadable);
    void unreadablePreferencesChanged();
    // Whether a notification that a permitted peer posted may be delivered: sent preferences must be fit to
    // become the file. A refusal is logged.
    bool mayDeliver(const OSKNotification &notification, const OSKPeerCredentials &peer);
    // Why these entries may not be written as the schedule, logged as a refusal to `peer`; nothing if they
    // may.
    std::optional<QString> refusalOfEntries(const QVariantList &entries, const OSKPeerCredentials &peer);
    void logNextEvent() const;
    // Keeps an occurrence that has acted or been withdrawn out of the lists rebuilt while it could still
    // be made again (in the future or within its time-out).
    void retire(const TLSchedule &schedule);
    bool isRetired(const TLSchedule &schedule) const;
    void forgetExpiredRetirements();
    // The path the daemon loaded the plug-in at `path` from, when it is one of its own.
    std::optional<QString> loadedPlugInPath(const QString &path) const;
    // Names an occurrence as a request about it does: its date and the loaded path of its plug-in.
    std::optional<QString> requestedOccurrence(const OSKNotification &notification) const;
    // Notes whom the occurrence's warning and action were sent to, for the requests that come back.
    void rememberSessionRequests(const TLSchedule &schedule);
    void stopUserSidePrograms() const;

    std::optional<QVariantMap> _completePrefs;
    std::vector<std::shared_ptr<TLSchedule>> _eventsArray;
    TLPlugInTable _pluginTypes;
    qint32 _miniNbrOfEvents = 0;
    QTimer _timerAction;

    TLScheduleEnvironment &_environment;
    std::unique_ptr<OSKAuthority> _authority;
    TLDaemonAccessPolicy _policy;
    // Refused saves are the peer's text, and each is a request that the peer may repeat at will.
    OSKPeerLog _saveRefusals;
    QTimer _retryTimer;
    int _unreadableRetries = 0;
    // While the file cannot be read: a change to it or to its folder is worth a read at once.
    QFileSystemWatcher _unreadableWatcher;
    QHash<QString, QDateTime> _retired; // occurrence key to the moment it can no longer come back
    // Kept apart from the list, which a reload rebuilds meanwhile.
    TLSessionRequests _sessionRequests;
    bool _ticking = false;
    QString _lastRetryLine; // empty once the preferences read again
    QElapsedTimer _lastRetryLog;
    qint64 _lastBeat = 0; // the moment, in ms since the epoch, the last tick was armed for
};
