#pragma once

// The agent side of an action plug-in, held by the user's agent for one occurrence: it acts and warns
// in the user's session, and hands requests back to the daemon. Called on the agent's worker threads.
class TLUserAgentControllerPlugInProtocol
{
public:
    virtual ~TLUserAgentControllerPlugInProtocol() = default;

    virtual void loadNib() = 0;
    virtual void actInDaemonNow() = 0;
    virtual void cancelEvent() = 0;
    virtual void actInUserAgent() = 0;
    virtual void stopAction() = 0;
    virtual void anticipateBeforeSelfAction() = 0;
    virtual void stopAnticipation() = 0;
};
