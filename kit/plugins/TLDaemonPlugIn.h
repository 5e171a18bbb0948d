#pragma once

#include "plugins/TLDaemonPlugInProtocol.h"
#include "plugins/TLPlugIn.h"

// The base of every plug-in's daemon side: reads the two power flags as exactly 1, and asks the
// console user's agent to warn or to act. A plug-in overrides actInDaemon to act as root.
class TLDaemonPlugIn : public TLPlugIn, public TLDaemonPlugInProtocol
{
    Q_OBJECT

public:
    // The daemon acts on an occurrence at most 5 seconds late.
    qint32 timeOut() const override;
    void actInDaemon() override;
    // True when the console user's agent took the request; the daemon then leaves the action to it.
    bool actInUserAgentNow() override;
    bool anticipateInUserAgentNow() override;
    bool needsWakeUp() const override;
    bool needsStartup() const override;

private:
    bool postToConsoleUserAgent(const QString &name) const;
};
