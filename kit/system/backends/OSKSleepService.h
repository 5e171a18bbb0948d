#pragma once

#include <tl/expected.hpp>

// Puts the machine to sleep now, on request.
class OSKSleepService
{
public:
    // Why the machine did not go to sleep.
    enum class Failure {
        // Whoever was asked said no.
        Refused,
        // There was nobody to ask: no sleep service and no kernel control reachable.
        Unavailable,
    };

    virtual ~OSKSleepService() = default;
    virtual tl::expected<void, Failure> suspend() = 0;
};
