/*
 * Tests how applications are recognised: which files count as applications, the name an
 * application is known by, and how running processes answer to names. It also tests how a
 * launcher's recorded desktop entry is read from a process environment. The last test starts a
 * real script process with such a record and finds it by its script name and by its entry id. It
 * then checks the pid and start time, and checks that it is gone once killed.
 */
#include "system/OSKLaunchedApplication.h"
#include "system/OSKApplicationFile.h"
#include "system/OSKProcessHandle.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Succeeds only if the file opens, every byte is written and the permissions are set.
bool writeFile(const QString &path, const QByteArray &contents, QFile::Permissions permissions)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() &&
           file.setPermissions(permissions);
}

const QFile::Permissions plain = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions executable = plain | QFile::ExeOwner;

} // namespace

// Which files a user may pick as applications: folders and entries of the wrong type are not.
TEST(OSKApplicationFile, TellsApplicationFilesFromOthers)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString d = dir.path() + u'/';
    ASSERT_TRUE(QDir().mkpath(d + u"Mail.app/Contents"_s));
    ASSERT_TRUE(QDir().mkpath(d + u"Old.APP"_s));
    // `Old.APP` counts and `Mixed.App` does not, so the folder suffix matches only all-lowercase
    // or all-uppercase. `Old.APP` is empty, so its contents are not checked.
    ASSERT_TRUE(QDir().mkpath(d + u"Mixed.App"_s));
    ASSERT_TRUE(QDir().mkpath(d + u"Documents"_s));
    ASSERT_TRUE(writeFile(d + u"xterm.desktop"_s, "[Desktop Entry]\nType=Application\nExec=xterm\n", plain));
    // Spaces around `=` are accepted for the Type key.
    ASSERT_TRUE(writeFile(d + u"spaced.desktop"_s, "[Desktop Entry]\nName=S\nType = Application\n", plain));
    ASSERT_TRUE(writeFile(d + u"site.desktop"_s, "[Desktop Entry]\nType=Link\nURL=https://x\n", plain));
    // Only the main group's type counts, not an action's.
    ASSERT_TRUE(writeFile(d + u"action.desktop"_s,
                          "[Desktop Action new]\nType=Application\n[Desktop Entry]\nType=Directory\n",
                          plain));
    ASSERT_TRUE(writeFile(d + u"tool"_s, "#!/bin/sh\n", executable));
    ASSERT_TRUE(writeFile(d + u"notes"_s, "text\n", plain));
    // Links count by what they point to: a link to an executable is an application, and links to a
    // text file or a folder are not.
    ASSERT_TRUE(QFile::link(d + u"tool"_s, d + u"tool-link"_s));
    ASSERT_TRUE(QFile::link(d + u"notes"_s, d + u"notes-link"_s));
    ASSERT_TRUE(QFile::link(d + u"Documents"_s, d + u"folder-link"_s));

    const struct
    {
        const char *file;
        bool application;
    } cases[] = {
        {"Mail.app", true},      {"Old.APP", true},         {"Mixed.App", false},
        {"Documents", false},    {"xterm.desktop", true},   {"spaced.desktop", true},
        {"site.desktop", false}, {"action.desktop", false}, {"tool", true},
        {"notes", false},        {"tool-link", true},       {"notes-link", false},
        {"folder-link", false},  {"missing", false},        {"missing.desktop", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OSKApplicationFile::isApplication(d + QString::fromLatin1(c.file)), c.application)
            << c.file;
}

TEST(OSKApplicationFile, NamesAnApplicationByItsFileNameWithoutExtension)
{
    // A trailing slash is ignored and only the last extension is dropped. A name that starts with
    // a dot, such as `.hidden`, is kept whole, and a bare name without a folder comes back
    // unchanged.
    const std::pair<QString, QString> cases[] = {
        {u"/Applications/Mail.app"_s, u"Mail"_s},
        {u"/Applications/Mail.app/"_s, u"Mail"_s},
        {u"/home/u/.local/share/applications/xterm.desktop"_s, u"xterm"_s},
        {u"/home/u/.local/share/applications/org.example.Viewer.desktop"_s, u"org.example.Viewer"_s},
        {u"/usr/bin/xclock"_s, u"xclock"_s},
        {u"/opt/tools/run.sh"_s, u"run"_s},
        {u"/home/u/.hidden"_s, u".hidden"_s},
        {u"Tarnoly Agent"_s, u"Tarnoly Agent"_s},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(OSKApplicationFile::applicationName(path), name) << path.toStdString();
}

// The matching rules, one row per way a running program is known to its user.
TEST(OSKLaunchedApplication, AnswersToTheNamesItsUserKnowsItBy)
{
    // Rows give pid, executable path, command name and desktop entry path, in that order. Matching
    // is exact and case-sensitive, and an empty name never matches. A name drops its last
    // extension, so `python3.11` answers to python3.
    const struct
    {
        OSKLaunchedApplication application;
        QString name;
        bool answers;
    } cases[] = {
        {{1, u"/usr/bin/xterm"_s, u"xterm"_s, {}}, u"xterm"_s, true},
        {{1, u"/usr/bin/xterm"_s, u"xterm"_s, {}}, u"XTerm"_s, false},
        {{1, u"/usr/bin/xterm"_s, u"xterm"_s, {}}, u"xter"_s, false},
        {{1, u"/usr/bin/xterm"_s, u"xterm"_s, {}}, QString(), false},
        // A bundled executable is known by its bundle.
        {{1, u"/opt/Viewer.app/Contents/Linux/viewer-bin"_s, u"viewer-bin"_s, {}}, u"Viewer"_s, true},
        {{1, u"/opt/Viewer.app/Contents/Linux/viewer-bin"_s, u"viewer-bin"_s, {}}, u"viewer-bin"_s, true},
        {{1, u"/opt/Viewer.app/Contents/Other/viewer-bin"_s, u"viewer-bin"_s, {}}, u"Viewer"_s, false},
        // A script: the interpreter runs it, the command name is the script's.
        {{1, u"/usr/bin/python3.11"_s, u"backup.py"_s, {}}, u"backup"_s, true},
        {{1, u"/usr/bin/python3.11"_s, u"backup.py"_s, {}}, u"python3"_s, true},
        // The kernel's 15 characters of a longer name.
        {{1, u"/usr/bin/python3.11"_s, u"synchronisation"_s, {}}, u"synchronisation-daemon"_s, true},
        {{1, u"/usr/bin/python3.11"_s, u"synchronisation"_s, {}},
         u"synchronisation-daemon"_s.left(14),
         false},
        {{1, u"/usr/bin/python3.11"_s, u"synchro"_s, {}}, u"synchronisation"_s, false},
        // Started from a desktop entry that the launcher recorded.
        {{1, u"/usr/bin/viewer"_s, u"viewer"_s,
          u"/home/u/.local/share/applications/org.example.Viewer.desktop"_s},
         u"org.example.Viewer"_s,
         true},
        {{1, u"/usr/bin/viewer"_s, u"viewer"_s,
          u"/home/u/.local/share/applications/org.example.Viewer.desktop"_s},
         u"viewer"_s,
         true},
        {{1, u"/usr/bin/viewer"_s, u"viewer"_s, {}}, u"org.example.Viewer"_s, false},
    };
    // A command name of exactly 15 characters also matches a longer name that begins with it. A
    // shorter command name must match whole.
    for (const auto &c : cases)
        EXPECT_EQ(c.application.answersToName(c.name), c.answers)
            << c.application.executablePath.toStdString() << " / " << c.application.commandName.toStdString()
            << " as " << c.name.toStdString();
}

TEST(OSKLaunchedApplication, TakesTheDesktopEntryOnlyForTheProcessItWasLaunchedAs)
{
    const QByteArray entry =
        "GIO_LAUNCHED_DESKTOP_FILE=/home/u/.local/share/applications/org.example.Viewer.desktop";
    const QString path = u"/home/u/.local/share/applications/org.example.Viewer.desktop"_s;
    const struct
    {
        QByteArrayList variables;
        QString expected;
    } cases[] = {
        {{"HOME=/h", entry, "LANG=C"}, path},
        {{entry, "GIO_LAUNCHED_DESKTOP_FILE_PID=42"}, path},
        // A child of the launched process.
        {{"GIO_LAUNCHED_DESKTOP_FILE_PID=41", entry}, QString()},
        {{"HOME=/h"}, QString()},
        {{}, QString()},
    };
    // The environment is passed as NUL-separated variables. The recorded entry is taken when there
    // is no PID variable or when it equals 42. A PID variable of 41 means the variable was
    // inherited, so the result is empty.
    for (const auto &c : cases)
        EXPECT_EQ(OSKLaunchedApplication::desktopEntryFromEnvironment(c.variables.join('\0'), 42), c.expected)
            << c.variables.join(' ').constData();
}

// A real process of the user, started from a script with a desktop entry recorded: found by each of its
// names, with its own pid, and no longer once it has ended.
TEST(OSKLaunchedApplication, FindsTheUsersRunningProcessesAfresh)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.path() + u"/hwprobe.sh"_s;
    // The script stays the process's own: sh runs it rather than replacing itself with sleep.
    // It waits on its input, which stays open, without a child that would inherit its environment.
    ASSERT_TRUE(writeFile(script, "#!/bin/sh\nread line\n", executable));
    // The desktop entry variable in the child's environment is what lets it be found by
    // `org.example.Probe`.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"GIO_LAUNCHED_DESKTOP_FILE"_s, dir.path() + u"/org.example.Probe.desktop"_s);
    process.setProcessEnvironment(environment);
    process.start(script, {});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();

    for (const QString &name : {u"hwprobe"_s, u"org.example.Probe"_s}) {
        QList<OSKLaunchedApplication> found;
        // Polls for up to 200 rounds of 50 ms, so the started process has time to appear before
        // the test gives up.
        for (int attempt = 0; attempt < 200 && found.isEmpty(); ++attempt) {
            found = OSKLaunchedApplication::named(name);
            if (found.isEmpty())
                QThread::msleep(50);
        }
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        EXPECT_EQ(found.first().pid, pid) << name.toStdString();
        // The found entry carries the same start time that OSKProcessHandle reads for the pid.
        EXPECT_EQ(found.first().startTime, OSKProcessHandle::startTimeOf(pid)) << name.toStdString();
    }
    EXPECT_TRUE(OSKLaunchedApplication::isRunning(pid));
    // A longer name that only begins with the script's name finds nothing.
    EXPECT_TRUE(OSKLaunchedApplication::named(u"hwprobe-absent"_s).isEmpty());

    // After the kill and the wait, both the pid check and a fresh search by name must find
    // nothing.
    process.kill();
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_FALSE(OSKLaunchedApplication::isRunning(pid));
    EXPECT_TRUE(OSKLaunchedApplication::named(u"hwprobe"_s).isEmpty());
}
