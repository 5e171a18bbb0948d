#pragma once

// Puts the machine to sleep now, on request.
class OSKSleepService
{
public:
    virtual ~OSKSleepService() = default;
    // False when the request was refused or could not be made.
    virtual bool suspend() = 0;
};
