#pragma once

#include "plugins/TLDaemonPlugIn.h"

// The daemon side of the wake action: its occurrences need a wake event unless the entry turns it off,
// and acting signals user activity so that the woken machine's display comes on.
class TLWakeUpDaemonPlugIn : public TLDaemonPlugIn
{
    Q_OBJECT

public:
    // YES unless "Needs Wake Up" is present and reads 0: waking is the whole point of the action.
    // A power-on is only asked for by "Needs Startup" 1, as for every plug-in.
    bool needsWakeUp() const override;
    // The key goes through the daemon's uinput device, which the user's agent has no right to open.
    bool actInUserAgentNow() override;
    // Posts the same activity key as the power manager after a wake; a machine without uinput is
    // still awake, so a failure is only logged.
    void actInDaemon() override;
};
