#pragma once

#include <QDateTime>

// What an occurrence needs to know of the world to decide whether it is due: the time, the console user
// and whether that user's agent answers. The daemon uses the system's; tests give their own clock.
class TLScheduleEnvironment
{
public:
    virtual ~TLScheduleEnvironment() = default;

    // The current date and time in the system's time zone.
    virtual QDateTime now() const = 0;
    // The console user's uid, 0 when nobody is logged in at the console.
    virtual uint consoleUser() const = 0;
    // Whether the console user's agent answers a ping.
    virtual bool agentAnswers() = 0;
    // Blocks the calling thread while an occurrence waits for the agent.
    virtual void pause(int milliseconds) = 0;

    // The real clock, logind's console user and the communication center's ping.
    static TLScheduleEnvironment &system();
};
