#pragma once

#include <QtGlobal>

#include <functional>

// Where the system's sleep, wake and power-off announcements come from, and how one is acknowledged so
// that the system may go on. Announcements carry the message codes below and an argument that names
// the announcement when it is acknowledged.
class OSKPowerAnnouncementSource
{
public:
    static constexpr quint32 systemWillPowerOffMessage = 0xE0000250u;
    static constexpr quint32 systemWillSleepMessage = 0xE0000280u;
    static constexpr quint32 systemHasPoweredOnMessage = 0xE0000300u;

    using Handler = std::function<void(quint32 messageCode, quintptr messageArgument)>;

    virtual ~OSKPowerAnnouncementSource() = default;
    // Starts handing announcements to the handler on the calling thread's event loop; false when the
    // source cannot be listened to at all.
    virtual bool start(Handler handler) = 0;
    // Lets the system go on with the change announced with this argument. An argument that no
    // announcement waits on (0, or one already acknowledged) changes nothing.
    virtual void allowPowerChange(quintptr messageArgument) = 0;
};
