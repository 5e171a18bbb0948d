/*
 * Implements the test clock and agent: scripted answers are used first, then the lasting answer,
 * and each probe is counted. A pause records its length, runs the one-shot action, and then moves
 * the clock.
 */
#include "TestScheduleEnvironment.h"

#include <utility>

TestScheduleEnvironment::TestScheduleEnvironment(const QDateTime &now, uint consoleUser)
    : _now(now)
    , _consoleUser(consoleUser)
{}

bool TestScheduleEnvironment::agentAnswers()
{
    ++_agentProbes;
    if (_scriptedAnswers.empty())
        return _lastingAnswer;
    const bool answer = _scriptedAnswers.front();
    _scriptedAnswers.pop_front();
    return answer;
}

void TestScheduleEnvironment::scriptAgentAnswers(const QList<bool> &answers)
{
    _scriptedAnswers.insert(_scriptedAnswers.end(), answers.begin(), answers.end());
}

void TestScheduleEnvironment::pause(int milliseconds)
{
    _pauses.append(milliseconds);
    // std::exchange clears the action before it runs, so it runs only once, and it sees the clock
    // as it was before the pause.
    if (const std::function<void()> action = std::exchange(_atNextPause, {}))
        action();
    _now = _now.addMSecs(milliseconds);
}
