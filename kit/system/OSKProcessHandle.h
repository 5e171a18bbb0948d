#pragma once

#include <QtGlobal>

#include <optional>

// A process held through a pidfd from the moment it was chosen: signals and waits reach that process
// only, never one that was given its pid after it ended.
class OSKProcessHandle
{
public:
    OSKProcessHandle() = default;
    ~OSKProcessHandle();
    OSKProcessHandle(OSKProcessHandle &&other) noexcept;
    OSKProcessHandle &operator=(OSKProcessHandle &&other) noexcept;
    OSKProcessHandle(const OSKProcessHandle &) = delete;
    OSKProcessHandle &operator=(const OSKProcessHandle &) = delete;

    // The process `pid` if it is still the one that started at `startTime` (field 22 of its
    // /proc/<pid>/stat): the pid may have passed to another process since it was read.
    static std::optional<OSKProcessHandle> open(qint64 pid, quint64 startTime);
    // The start time of the process that has the pid now.
    static std::optional<quint64> startTimeOf(qint64 pid);

    qint64 pid() const { return _pid; }
    // Whether the signal was delivered; false once the process has ended, whoever has its pid now.
    bool sendSignal(int signal) const;
    // Whether the process has ended (a zombie has), waiting up to `timeoutMs` for it.
    bool waitForEnd(int timeoutMs) const;

private:
    OSKProcessHandle(int descriptor, qint64 pid);

    int _descriptor = -1;
    qint64 _pid = 0;
};
