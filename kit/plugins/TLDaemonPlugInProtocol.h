#pragma once

// The daemon side of an action plug-in: which power events its occurrences need, the requests it relays
// to the console user's agent, and the action it performs as root.
class TLDaemonPlugInProtocol
{
public:
    virtual ~TLDaemonPlugInProtocol() = default;

    virtual bool needsWakeUp() const = 0;
    virtual bool needsStartup() const = 0;
    virtual bool anticipateInUserAgentNow() = 0;
    virtual bool actInUserAgentNow() = 0;
    // Runs on the daemon's main thread or on a thread of its own: overrides must allow both.
    virtual void actInDaemon() = 0;
};
