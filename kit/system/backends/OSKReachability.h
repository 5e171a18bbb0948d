#pragma once

#include <QString>

// Whether a host can be reached now, decided without opening a connection to it.
class OSKReachability
{
public:
    virtual ~OSKReachability() = default;
    // True when the host's name resolves and the network offers a path to it that needs neither a
    // connection to be set up first nor the user's intervention.
    virtual bool isHostReachable(const QString &host) const = 0;
};
