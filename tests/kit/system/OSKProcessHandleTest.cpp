#include "ChildProcess.h"

#include "system/OSKProcessHandle.h"

#include <QThread>
#include <gtest/gtest.h>

#include <linux/sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

// A process chosen once is the only one its handle reaches: not the next process given its pid.
namespace {

// A child that waits for a signal; with `pid`, it gets that pid (root only), else the next one.
pid_t startChild(pid_t pid = 0)
{
    clone_args args{};
    args.exit_signal = SIGCHLD;
    if (pid > 0) {
        args.set_tid = reinterpret_cast<quint64>(&pid);
        args.set_tid_size = 1;
    }
    const long child = ::syscall(SYS_clone3, &args, sizeof args);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    return pid_t(child);
}

void endChild(pid_t pid)
{
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace

TEST(OSKProcessHandle, ReachesTheChosenProcessOnly)
{
    const pid_t chosen = startChild();
    ASSERT_GT(chosen, 0);
    const std::optional<quint64> started = OSKProcessHandle::startTimeOf(chosen);
    ASSERT_TRUE(started);
    EXPECT_FALSE(OSKProcessHandle::open(chosen, *started + 1)) << "another start time is another process";
    std::optional<OSKProcessHandle> handle = OSKProcessHandle::open(chosen, *started);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->waitForEnd(0));
    EXPECT_TRUE(handle->sendSignal(SIGTERM));
    int status = 0;
    ASSERT_EQ(::waitpid(chosen, &status, 0), chosen);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(handle->waitForEnd(0));
    EXPECT_FALSE(handle->sendSignal(SIGTERM));
}

TEST(OSKProcessHandle, LeavesTheNextOwnerOfAReusedPidAlone)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "giving a new process a chosen pid needs root";
    const pid_t chosen = startChild();
    ASSERT_GT(chosen, 0);
    const std::optional<quint64> started = OSKProcessHandle::startTimeOf(chosen);
    ASSERT_TRUE(started);
    std::optional<OSKProcessHandle> handle = OSKProcessHandle::open(chosen, *started);
    ASSERT_TRUE(handle);
    endChild(chosen);
    // Start times count in clock ticks: a later tick tells the newcomer apart by its start time too.
    QThread::msleep(30);
    const pid_t newcomer = startChild(chosen);
    if (newcomer < 0 && errno == EEXIST)
        GTEST_SKIP() << "another process took the pid first";
    ASSERT_EQ(newcomer, chosen) << "clone3 with a pid: " << std::strerror(errno);

    EXPECT_FALSE(handle->sendSignal(SIGTERM));
    EXPECT_TRUE(handle->waitForEnd(0));
    EXPECT_FALSE(OSKProcessHandle::open(chosen, *started));
    EXPECT_EQ(::waitpid(newcomer, nullptr, WNOHANG), 0) << "the newcomer was signalled";
    endChild(newcomer);
}
