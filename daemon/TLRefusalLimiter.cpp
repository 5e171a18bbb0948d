/*
 * Keeps one window per uid under a mutex. admit spends a window's lines and then counts held
 * refusals, and takeHeldCounts reports windows whose minute has ended. A window starts at a uid's
 * first refusal and goes away once its minute ends with nothing held.
 */
#include "TLRefusalLimiter.h"

#include <QElapsedTimer>

TLRefusalLimiter::TLRefusalLimiter(std::function<qint64()> clockMs)
    : _clockMs(std::move(clockMs))
{
    if (!_clockMs) {
        // With no clock given, the time comes from a freshly started QElapsedTimer's reference
        // time, which is monotonic.
        _clockMs = [] {
            QElapsedTimer timer;
            timer.start();
            return timer.msecsSinceReference();
        };
    }
}

bool TLRefusalLimiter::admit(qint64 uid)
{
    const qint64 now = _clockMs();
    std::lock_guard lock(_mutex);
    auto found = _windows.find(uid);
    if (found == _windows.end())
        found = _windows.insert(uid, Window{now, 0, 0});
    if (found->lines < linesPerWindow) {
        ++found->lines;
        return true;
    }
    ++found->held;
    return false;
}

QList<std::pair<qint64, qint64>> TLRefusalLimiter::takeHeldCounts()
{
    const qint64 now = _clockMs();
    QList<std::pair<qint64, qint64>> counts;
    std::lock_guard lock(_mutex);
    for (auto window = _windows.begin(); window != _windows.end();) {
        // Example: a window starting at 1000 is left alone at 60999 and comes due at 61000.
        if (now - window->start < windowMs) {
            ++window;
            continue;
        }
        // After a quiet minute the window is erased, so the next refusal starts with ten lines
        // again.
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
