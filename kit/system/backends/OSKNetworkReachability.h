#pragma once

#include "system/backends/OSKReachability.h"

// Reachability on this platform: the network state that QNetworkInformation reports (NetworkManager,
// else GLib's network monitor) and the resolution of the host's name. Where no backend reports a state,
// the resolution alone decides. A host that resolves only to loopback addresses is reachable whatever
// the network's state.
class OSKNetworkReachability : public OSKReachability
{
public:
    bool isHostReachable(const QString &host) const override;

    // Loads the network-state backend once per process. Called on the main thread, it loads at once;
    // elsewhere it asks the main thread to load it, and until then only name resolution decides.
    static void prepareNetworkInformation();
};
