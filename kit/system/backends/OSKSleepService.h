#pragma once

// Puts the machine to sleep now, on request.
class OSKSleepService
{
public:
    enum class Result {
        Done,
        // Whoever was asked said no.
        Refused,
        // There was nobody to ask: no sleep service and no kernel control reachable.
        Unavailable,
    };

    virtual ~OSKSleepService() = default;
    virtual Result suspend() = 0;
};
