#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The daemon's one controller: it holds the preferences as last read, the plug-in table, the upcoming
// occurrences and the pending tick, and answers the other processes' requests.
class TLDaemonController : public QObject
{
    Q_OBJECT

public:
    static inline const QString versionString = QStringLiteral("2.4.1");

    explicit TLDaemonController(QObject *parent = nullptr);
    ~TLDaemonController() override;

    bool pong() const { return true; }
    QString version() const { return versionString; }

private:
    std::optional<QVariantMap> _completePrefs;
    QVariantList _eventsArray;
    QHash<QString, QString> _pluginTypes;
    qint32 _miniNbrOfEvents = 0;
    QPointer<QTimer> _timerAction;
};
