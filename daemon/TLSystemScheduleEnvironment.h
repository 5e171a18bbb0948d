#pragma once

#include "TLScheduleEnvironment.h"

// The environment of the running daemon.
class TLSystemScheduleEnvironment : public TLScheduleEnvironment
{
public:
    QDateTime now() const override;
    uint consoleUser() const override;
    bool agentAnswers() override;
    void pause(int milliseconds) override;
};
