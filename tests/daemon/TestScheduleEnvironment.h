#pragma once

#include "TLScheduleEnvironment.h"

#include <QList>

#include <deque>
#include <functional>

// A world of the test's making: a clock that only moves when told or when an occurrence pauses (so that
// waiting for the agent costs no real time), and an agent whose answers are scripted one by one.
class TestScheduleEnvironment : public TLScheduleEnvironment
{
public:
    explicit TestScheduleEnvironment(const QDateTime &now = {}, uint consoleUser = 501);

    QDateTime now() const override { return _now; }
    void setNow(const QDateTime &now) { _now = now; }
    uint consoleUser() const override { return _consoleUser; }
    void setConsoleUser(uint uid) { _consoleUser = uid; }

    // The scripted answers come first, in order; then every probe gets the lasting answer.
    bool agentAnswers() override;
    void scriptAgentAnswers(const QList<bool> &answers);
    void setAgentAnswersFromNowOn(bool answers) { _lastingAnswer = answers; }
    int agentProbes() const { return _agentProbes; }

    void pause(int milliseconds) override;
    const QList<int> &pauses() const { return _pauses; }
    // Runs once, at the next pause: what the daemon serves while an occurrence waits for the agent.
    void runAtNextPause(std::function<void()> action) { _atNextPause = std::move(action); }

private:
    QDateTime _now;
    uint _consoleUser;
    std::deque<bool> _scriptedAnswers;
    bool _lastingAnswer = false;
    int _agentProbes = 0;
    QList<int> _pauses;
    std::function<void()> _atNextPause;
};
