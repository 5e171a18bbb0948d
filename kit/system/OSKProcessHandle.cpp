#include "system/OSKProcessHandle.h"

#include "system/backends/OSKPolkitAuthority.h"

#include <QDeadlineTimer>
#include <QFile>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

OSKProcessHandle::OSKProcessHandle(int descriptor, qint64 pid)
    : _descriptor(descriptor)
    , _pid(pid)
{}

OSKProcessHandle::~OSKProcessHandle()
{
    if (_descriptor >= 0)
        ::close(_descriptor);
}

OSKProcessHandle::OSKProcessHandle(OSKProcessHandle &&other) noexcept
    : _descriptor(std::exchange(other._descriptor, -1))
    , _pid(std::exchange(other._pid, 0))
{}

OSKProcessHandle &OSKProcessHandle::operator=(OSKProcessHandle &&other) noexcept
{
    if (this != &other) {
        if (_descriptor >= 0)
            ::close(_descriptor);
        _descriptor = std::exchange(other._descriptor, -1);
        _pid = std::exchange(other._pid, 0);
    }
    return *this;
}

std::optional<quint64> OSKProcessHandle::startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    return OSKPolkitAuthority::startTimeFromStat(stat.readAll());
}

std::optional<OSKProcessHandle> OSKProcessHandle::open(qint64 pid, quint64 startTime)
{
    if (pid <= 0)
        return std::nullopt;
    // Through the system call: Debian 12's C library declares its wrappers without C linkage for C++.
    const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0U));
    if (descriptor < 0)
        return std::nullopt;
    OSKProcessHandle handle(descriptor, pid);
    // The descriptor holds whichever process had the pid when it was opened: only a start time read
    // after that tells whether it is still the one that was chosen.
    if (startTimeOf(pid) != startTime)
        return std::nullopt;
    return handle;
}

bool OSKProcessHandle::sendSignal(int signal) const
{
    return _descriptor >= 0 && ::syscall(SYS_pidfd_send_signal, _descriptor, signal, nullptr, 0U) == 0;
}

bool OSKProcessHandle::waitForEnd(int timeoutMs) const
{
    if (_descriptor < 0)
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd descriptor{_descriptor, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
