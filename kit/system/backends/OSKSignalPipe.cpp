#include "system/backends/OSKSignalPipe.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <unistd.h>
#include <vector>

namespace {

// What the handler touches, lock-free so that it is safe inside a signal handler: for each signal the
// write end of the newest live pipe watching it, and how many handlers are using such a descriptor.
// Descriptors are kept plus one, so that the zero every slot starts with means none, before any code of
// this program has run.
constinit std::array<std::atomic<int>, NSIG> storedWriteFds{};
constinit std::atomic<int> handlersWriting{0};
static_assert(std::atomic<int>::is_always_lock_free);

void setWriteFd(int signalNumber, int fd)
{
    storedWriteFds[size_t(signalNumber)].store(fd + 1);
}

extern "C" void writeSignalNumber(int signalNumber)
{
    const int savedErrno = errno;
    handlersWriting.fetch_add(1);
    const int fd = storedWriteFds[size_t(signalNumber)].load() - 1;
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the signal, as the kernel merges pending signals of one kind anyway.
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    handlersWriting.fetch_sub(1);
    errno = savedErrno;
}

// The live pipes watching each signal, oldest first, and the disposition the first one replaced. Kept
// apart from what the handler reads, and only changed under the mutex.
struct Watchers
{
    std::vector<int> writeFds;
    struct sigaction previous;
};

std::mutex registryMutex;
std::array<Watchers, NSIG> &registry()
{
    static std::array<Watchers, NSIG> watchers;
    return watchers;
}

// Once this returns, no handler still holds a descriptor it read before the last change. A handler
// interrupting this very thread has finished by the time it resumes, so the wait always ends.
void waitForHandlers()
{
    while (handlersWriting.load() != 0)
        ::sched_yield();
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
    _notifier = new QSocketNotifier(qintptr(_readFd), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &OSKSignalPipe::readPending);
}

OSKSignalPipe::~OSKSignalPipe()
{
    {
        const std::lock_guard<std::mutex> locked(registryMutex);
        for (const int signalNumber : _watched) {
            Watchers &watchers = registry()[size_t(signalNumber)];
            std::erase(watchers.writeFds, _writeFd);
            if (watchers.writeFds.empty()) {
                // The last one gone: the old disposition first, so that no new handler starts.
                ::sigaction(signalNumber, &watchers.previous, nullptr);
                setWriteFd(signalNumber, -1);
            } else {
                setWriteFd(signalNumber, watchers.writeFds.back());
            }
        }
    }
    waitForHandlers();
    if (_readFd >= 0)
        ::close(_readFd);
    if (_writeFd >= 0)
        ::close(_writeFd);
}

bool OSKSignalPipe::watch(int signalNumber)
{
    if (!isValid() || signalNumber <= 0 || signalNumber >= NSIG)
        return false;
    if (_watched.contains(signalNumber))
        return true;
    const std::lock_guard<std::mutex> locked(registryMutex);
    Watchers &watchers = registry()[size_t(signalNumber)];
    if (watchers.writeFds.empty()) {
        struct sigaction action
        {};
        action.sa_handler = writeSignalNumber;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on by themselves; the process never notices the signal otherwise.
        action.sa_flags = SA_RESTART;
        // The descriptor before the handler, so that the first signal caught already has somewhere to go.
        setWriteFd(signalNumber, _writeFd);
        if (::sigaction(signalNumber, &action, &watchers.previous) != 0) {
            setWriteFd(signalNumber, -1);
            return false;
        }
    } else {
        setWriteFd(signalNumber, _writeFd);
    }
    watchers.writeFds.push_back(_writeFd);
    _watched.append(signalNumber);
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
