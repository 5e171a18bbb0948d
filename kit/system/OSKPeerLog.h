#pragma once

#include "system/OSKLogFormat.h"

#include <QHash>
#include <QList>

#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>

// The one path by which a process logs what its peers sent: every text of a line is cut and escaped
// (OSKPeerText), so that a peer can neither forge a line nor make a long one, and each user's lines are
// limited to a few a minute, the rest only counted and the count logged once the minute is over. A user
// who keeps asking adds one count line a minute, however fast they ask.
class OSKPeerLog
{
public:
    static constexpr int linesPerWindow = 10;
    static constexpr qint64 windowMs = 60000;

    // clockMs answers a monotonic time in milliseconds.
    explicit OSKPeerLog(std::function<qint64()> clockMs = {});

    // Logs the formatted line about a request of `uid` unless that user's lines of this minute are spent;
    // texts and values among the arguments are the peer's, and are made fit for one line.
    template<typename... Arguments> void log(qint64 uid, QAnyStringView format, const Arguments &...arguments)
    {
        if (admit(uid))
            write(format, {fit(arguments)...});
    }
    // Logs how many lines were held back in each user's minute that is over; the owner calls it about once
    // a minute, so that a count is written even after the requests stop.
    void logHeldCounts();

private:
    struct Window
    {
        qint64 start = 0;
        int lines = 0;
        qint64 held = 0;
    };

    static OSKFormatArgument fit(const QString &text);
    static OSKFormatArgument fit(const char *text);
    static OSKFormatArgument fit(const QVariant &value);
    // Numbers are the log's own; anything else goes through a QVariant and is described, then made fit.
    template<typename T>
    requires std::is_arithmetic_v<T>
    static OSKFormatArgument fit(T value) { return OSKFormatArgument(value); }

    // Counts a line of `uid`; whether it may be written. Counts of minutes that are over go first.
    bool admit(qint64 uid);
    static void write(QAnyStringView format, const QList<OSKFormatArgument> &arguments);
    QList<std::pair<qint64, qint64>> takeHeldCounts();

    std::function<qint64()> _clockMs;
    std::mutex _mutex;
    QHash<qint64, Window> _windows;
};
