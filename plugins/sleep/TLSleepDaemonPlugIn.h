#pragma once

#include "plugins/TLDaemonPlugIn.h"

// The daemon side of the sleep action: puts the machine to sleep through the power manager, as root.
class TLSleepDaemonPlugIn : public TLDaemonPlugIn
{
    Q_OBJECT

public:
    // Sleep takes root: the agent side would only hand the request back, so the daemon acts itself.
    bool actInUserAgentNow() override;
    void actInDaemon() override;
};
