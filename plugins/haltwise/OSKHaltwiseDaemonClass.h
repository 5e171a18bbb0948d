#pragma once

#include "plugins/TLDaemonPlugIn.h"

// The daemon side of the quit-applications action adds nothing: the base class hands the action and the
// warning to the console user's agent, in whose session the applications run.
class OSKHaltwiseDaemonClass : public TLDaemonPlugIn
{
    Q_OBJECT
};
