#pragma once

#include "plugins/TLDaemonPlugIn.h"

// The daemon side of the sleep action: puts the machine to sleep through the power manager, as root.
class TLSleepDaemonPlugIn : public TLDaemonPlugIn
{
    Q_OBJECT

public:
    // Sleep is the daemon's own to do and the plug-in has no agent side: an agent that took the request
    // would find nothing to act with and drop it, so the daemon is told to act itself.
    bool actInUserAgentNow() override;
    void actInDaemon() override;
};
