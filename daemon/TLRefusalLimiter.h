#pragma once

#include <QHash>
#include <QList>

#include <functional>
#include <mutex>
#include <utility>

// How many refusal lines each user's requests may add to the log: the first few of a minute each get a
// line, the rest are only counted, and the count is logged once the minute is over. A user who keeps
// being refused adds one count line a minute, however fast they ask.
class TLRefusalLimiter
{
public:
    static constexpr int linesPerWindow = 10;
    static constexpr qint64 windowMs = 60000;

    // clockMs answers a monotonic time in milliseconds.
    explicit TLRefusalLimiter(std::function<qint64()> clockMs = {});

    // Counts a refusal of a request by `uid`; whether it may have a line of its own.
    bool admit(qint64 uid);
    // The users whose minute is over with refusals held back, with how many; each of them stays held to a
    // count for one more minute, and the others start afresh.
    QList<std::pair<qint64, qint64>> takeHeldCounts();

private:
    struct Window
    {
        qint64 start = 0;
        int lines = 0;
        qint64 held = 0;
    };

    std::function<qint64()> _clockMs;
    std::mutex _mutex;
    QHash<qint64, Window> _windows;
};
