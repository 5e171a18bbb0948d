/*
 * Checks where TLSingleInstance puts its socket for each state of the home and runtime folders,
 * and that a second instance that finds the socket taken fails to claim it while the first emits
 * raiseRequested. SetUp saves HOME and XDG_RUNTIME_DIR, then reset points both at fresh folders
 * inside a temporary directory. TearDown puts the saved values back, so no case's environment
 * reaches other tests. reset runs again before each case, so each case starts from the same owner,
 * modes and variables whatever the previous case changed.
 */
#include "TLSingleInstance.h"
#include "ChildProcess.h"
#include "EventLoopWait.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// Where the settings application keeps its single-instance socket: only in a folder that the user alone
// can write, since whoever listens there first makes every later launch end at once.
namespace {

// Uses lstat, so a link is reported as itself and not as what it points to. Gives 0 when the path
// cannot be read, so a missing folder never matches an expected mode such as 0700.
mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? mode_t(info.st_mode & 07777) : 0;
}

class TLSingleInstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_dir.isValid());
        // qgetenv answers an empty array both for an unset variable and for one set to nothing, so
        // _hadRuntime records which it was and TearDown can unset the variable instead of leaving
        // it empty.
        _savedHome = qgetenv("HOME");
        _savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        _hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        reset();
    }

    // A user with a home and a runtime folder of their own, and nothing in them yet.
    void reset() const
    {
        // Only the cache folder under home is removed, so each case checks a folder that
        // TLSingleInstance itself created with its own mode, not one left by an earlier case.
        QDir(homeFolder()).removeRecursively();
        // An ASSERT inside a helper only leaves the helper, so a failure here is reported but the
        // calling test goes on.
        ASSERT_TRUE(QDir().mkpath(home()) && QDir().mkpath(runtime()));
        // Given back after the case that lent it to another user.
        ASSERT_EQ(::chown(QFile::encodeName(runtime()).constData(), ::geteuid(), ::getegid()), 0);
        ::chmod(QFile::encodeName(home()).constData(), 0755);
        ::chmod(QFile::encodeName(runtime()).constData(), 0700);
        qputenv("HOME", QFile::encodeName(home()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime()));
    }

    void TearDown() override
    {
        qputenv("HOME", _savedHome);
        if (_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", _savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QString home() const { return _dir.filePath(QStringLiteral("home")); }
    QString runtime() const { return _dir.filePath(QStringLiteral("run")); }
    QString homeFolder() const { return home() + QStringLiteral("/.cache/tarnoly"); }

    QTemporaryDir _dir;
    QByteArray _savedHome;
    QByteArray _savedRuntime;
    bool _hadRuntime = false;
};

} // namespace

TEST_F(TLSingleInstanceTest, TheSocketIsOnlyWhereTheUserAloneCanCreateIt)
{
    // Sets the mode exactly as given, setuid and sticky bits included, so 01777 makes the runtime
    // folder writable by anyone.
    auto setMode = [](const QString &path, mode_t mode) {
        ::chmod(QFile::encodeName(path).constData(), mode);
    };
    // arrange runs after reset and changes the environment. expectedFolder runs after the instance
    // is built and names the folder the socket must be in. An empty answer means no socket path at
    // all.
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        std::function<QString()> expectedFolder;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"the user's runtime folder", [] {},
         [&] {
             return runtime();
         }},
        {"no runtime folder named", [] { qunsetenv("XDG_RUNTIME_DIR"); },
         [&] {
             return homeFolder();
         }},
        {"a runtime folder others may write", [&] { setMode(runtime(), 01777); },
         [&] {
             return homeFolder();
         }},
        {"a runtime folder of another user",
         [&] {
             // Giving the runtime folder to the nobody user needs root, so this case is marked
             // needsRoot. reset later gives the folder back with chown.
             ASSERT_EQ(::chown(QFile::encodeName(runtime()).constData(), ChildProcess::nobody,
                               ChildProcess::nobody),
                       0);
         },
         [&] { return homeFolder(); }, true},
        {"no runtime folder and a home others may write",
         [&] {
             qunsetenv("XDG_RUNTIME_DIR");
             setMode(home(), 0777);
         },
         [] {
             return QString();
         }},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // Without root the chown in the arrange step would fail its assertion, so the case is
        // skipped.
        if (test.needsRoot && !ChildProcess::isRoot())
            continue;
        reset();
        test.arrange();
        TLSingleInstance instance;
        const QString expected = test.expectedFolder();
        if (expected.isEmpty()) {
            EXPECT_TRUE(instance.socketPath().isEmpty()) << qPrintable(instance.socketPath());
        } else {
            EXPECT_EQ(QFileInfo(instance.socketPath()).path(), expected) << qPrintable(instance.socketPath());
        }
        // When the socket falls back to the home cache folder, that folder must exist with mode
        // 0700 and no other bits.
        if (expected == homeFolder()) {
            EXPECT_EQ(modeOf(homeFolder()), 0700u);
        }
        // Without a private folder the application still opens, unguarded.
        EXPECT_TRUE(instance.claim());
    }
}

TEST_F(TLSingleInstanceTest, ALaterLaunchRaisesTheFirstAndEnds)
{
    // The second pass unsets XDG_RUNTIME_DIR without calling reset, so both instances fall back to
    // the home cache folder. Both objects are destroyed at the end of each pass, before the next
    // pass builds its own.
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "in the runtime folder" : "in the home folder");
        if (!withRuntime)
            qunsetenv("XDG_RUNTIME_DIR");
        TLSingleInstance first;
        // The spy is attached before claim, so an emission that happens during the later launch is
        // counted.
        QSignalSpy raised(&first, &TLSingleInstance::raiseRequested);
        ASSERT_TRUE(first.claim());
        TLSingleInstance later;
        EXPECT_EQ(later.socketPath(), first.socketPath());
        EXPECT_FALSE(later.claim());
        // The raise request may only arrive after the event loop runs, so the test waits up to
        // 10000 ms for exactly one emission.
        EXPECT_TRUE(waitUntil([&] { return raised.count() == 1; }, 10000));
    }
}
