#pragma once

#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <vector>

class TLUserAgentPlugIn;

// The agent-side plug-in objects of the occurrences that the agent was asked to warn of or to act on,
// one per occurrence (bundle path and date), found or made under one lock by the workers and dropped
// at every reload. The workers share it with the controller, so that one still running when the
// controller goes keeps what it works on.
class TLUserAgentEvents
{
public:
    enum class Request { anticipate, act };

    static constexpr int actRunLimitMs = 10000;
    static constexpr int anticipateRunLimitMs = 5000;

    // Finds, or makes and keeps, the object of the request's occurrence (worker thread).
    std::shared_ptr<TLUserAgentPlugIn> referenceEventWithInfos(const QVariantMap &infos);

    // One request as its worker runs it: the object warns or acts, and its timers and sources on this
    // thread are served until they are gone or the worker is asked to end.
    void perform(const QVariantMap &infos, Request request);

    // Stops the warning and the action of every object and forgets them (main thread).
    void stopAll();

private:
    std::vector<std::shared_ptr<TLUserAgentPlugIn>> _referencedEvents;
    QMutex _referencedEventsLock;
};
