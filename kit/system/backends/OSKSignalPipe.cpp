#include "system/backends/OSKSignalPipe.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The one thing the handler touches: lock-free, so reading it is safe inside a signal handler.
std::atomic<int> currentWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = currentWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the signal, as the kernel merges pending signals of one kind anyway.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

OSKSignalPipe::OSKSignalPipe(QObject *parent)
    : QObject(parent)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    _readFd = fds[0];
    _writeFd = fds[1];
    _previousWriteFd = currentWriteFd.exchange(_writeFd);
    _notifier = new QSocketNotifier(qintptr(_readFd), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &OSKSignalPipe::readPending);
}

OSKSignalPipe::~OSKSignalPipe()
{
    // Dispositions first, so that no handler writes into a pipe that is going away.
    for (auto it = _watched.crbegin(); it != _watched.crend(); ++it)
        ::sigaction(it->signalNumber, &it->previous, nullptr);
    int expected = _writeFd;
    currentWriteFd.compare_exchange_strong(expected, _previousWriteFd);
    if (_readFd >= 0)
        ::close(_readFd);
    if (_writeFd >= 0)
        ::close(_writeFd);
}

bool OSKSignalPipe::watch(int signalNumber)
{
    if (!isValid())
        return false;
    struct sigaction action
    {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on by themselves; the process never notices the signal otherwise.
    action.sa_flags = SA_RESTART;
    Watched watched{signalNumber, {}};
    if (::sigaction(signalNumber, &action, &watched.previous) != 0)
        return false;
    _watched.append(watched);
    return true;
}

void OSKSignalPipe::readPending()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t count = ::read(_readFd, numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            Q_EMIT received(int(numbers[i]));
    }
}
