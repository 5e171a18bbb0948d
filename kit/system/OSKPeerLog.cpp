/*
 * Limits each user's peer log lines within a fixed window and counts the rest. admit() opens or
 * charges a user's window, and takeHeldCounts() closes windows that are over and reports their
 * held counts. Both touch _windows under _mutex, while the clock is read and the log written
 * outside it. fit() turns text and values into cut, escaped text.
 */
#include "system/OSKPeerLog.h"

#include "system/OSKLog.h"
#include "system/OSKPeerText.h"

#include <QElapsedTimer>

OSKPeerLog::OSKPeerLog(std::function<qint64()> clockMs)
    : _clockMs(std::move(clockMs))
{
    if (!_clockMs) {
        // Each call starts a fresh QElapsedTimer only to read its monotonic reference time.
        _clockMs = [] {
            QElapsedTimer timer;
            timer.start();
            return timer.msecsSinceReference();
        };
    }
}

OSKFormatArgument OSKPeerLog::fit(const QString &text)
{
    return OSKPeerText(text);
}

OSKFormatArgument OSKPeerLog::fit(const char *text)
{
    return OSKPeerText(QString::fromUtf8(text));
}

OSKFormatArgument OSKPeerLog::fit(const QVariant &value)
{
    // A dictionary's description spans lines and may be as large as the frame that brought it.
    return OSKPeerText(OSKDescription(value));
}

bool OSKPeerLog::admit(qint64 uid)
{
    // Ended windows are logged first, so a user's held count comes before their new line.
    logHeldCounts();
    const qint64 now = _clockMs();
    std::lock_guard lock(_mutex);
    auto found = _windows.find(uid);
    if (found == _windows.end())
        found = _windows.insert(uid, Window{now, 0, 0});
    // With 10 lines a window, the 11th and later calls of that minute only raise held.
    if (found->lines < linesPerWindow) {
        ++found->lines;
        return true;
    }
    ++found->held;
    return false;
}

void OSKPeerLog::write(QAnyStringView format, const QList<OSKFormatArgument> &arguments)
{
    OSKLogMessage(OSKFormat(format, arguments));
}

void OSKPeerLog::logHeldCounts()
{
    for (const auto &[uid, count] : takeHeldCounts())
        OSKLog("%lld autres requetes refusees en une minute (uid: %lld)", count, uid);
}

QList<std::pair<qint64, qint64>> OSKPeerLog::takeHeldCounts()
{
    const qint64 now = _clockMs();
    QList<std::pair<qint64, qint64>> counts;
    std::lock_guard lock(_mutex);
    for (auto window = _windows.begin(); window != _windows.end();) {
        if (now - window->start < windowMs) {
            ++window;
            continue;
        }
        // Quiet windows are dropped, so the hash keeps only users who asked recently.
        if (window->held == 0) {
            window = _windows.erase(window);
            continue;
        }
        counts.append({window.key(), window->held});
        // Still asking: the next minute only counts, so a steady flood costs one line a minute.
        *window = Window{now, linesPerWindow, 0};
        ++window;
    }
    return counts;
}
