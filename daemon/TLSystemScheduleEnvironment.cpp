/*
 * Implements the environment with the current clock, the logged-in user id, a ping through the
 * communication center and a blocking sleep.
 */
#include "TLSystemScheduleEnvironment.h"

#include "ipc/TLCommunicationCenter.h"
#include "system/OSKSystemInfo.h"

#include <QThread>

TLScheduleEnvironment &TLScheduleEnvironment::system()
{
    // A function-local static gives one shared instance, built on the first call.
    static TLSystemScheduleEnvironment environment;
    return environment;
}

QDateTime TLSystemScheduleEnvironment::now() const
{
    return QDateTime::currentDateTime();
}

uint TLSystemScheduleEnvironment::consoleUser() const
{
    return OSKSystemInfo::loggedInUserID();
}

bool TLSystemScheduleEnvironment::agentAnswers()
{
    // Pings whoever is the console user at the time of this call.
    return TLCommunicationCenter::sharedInstance().pingAgentOfUser(consoleUser());
}

void TLSystemScheduleEnvironment::pause(int milliseconds)
{
    QThread::msleep(ulong(milliseconds));
}
