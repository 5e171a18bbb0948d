/*
 * Tests how desktop entries are read and matched. `programOf` pulls the program out of an Exec
 * line. `parse` keeps only the main group of an application entry. `launched` decides whether a
 * running process belongs to an entry, using the launcher's record, window-class owners, the
 * bus-name owner, the executable or the command name. `named` and `locate` find an entry file by
 * id, searching the user's data folder before the system ones and never leaving them.
 */
#include "system/OSKDesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The program an Exec command runs, whatever quoting, field codes and environment prefix surround it.
TEST(OSKDesktopEntry, FindsTheProgramOfAnExecCommand)
{
    // Each row pairs an Exec command with the program expected from it. An empty program means the
    // line names nothing runnable, as with a bare `env` or an empty line.
    const struct
    {
        const char *exec;
        const char *program;
    } cases[] = {
        {"xclock", "xclock"},
        {"gnome-calculator %U", "gnome-calculator"},
        {"/opt/viewer/bin/viewer --new-window %f", "/opt/viewer/bin/viewer"},
        {"env GDK_BACKEND=x11 LANG=C viewer %u", "viewer"},
        {"/usr/bin/env -u DISPLAY A=1 viewer", "viewer"},
        {"\"/opt/My Apps/viewer\" %F", "/opt/My Apps/viewer"},
        {"/opt/My\\ Apps/viewer", "/opt/My Apps/viewer"},
        {"env", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OSKDesktopEntry::programOf(QString::fromUtf8(c.exec)), QString::fromUtf8(c.program))
            << c.exec;
}

// Only the main group of an application's file counts: an action group's keys and other types do not.
TEST(OSKDesktopEntry, ReadsTheMainGroupOfAnApplicationsFile)
{
    // The `fr` name and the action group's `Exec=other` must not replace the main group's `Name`
    // and `Exec`.
    const std::optional<OSKDesktopEntry> entry =
        OSKDesktopEntry::parse(u"org.example.Viewer"_s, "# comment\n[Desktop Entry]\nName=Viewer\n"
                                                        "Name[fr]=Visionneuse\nIcon=org.example.Viewer\n"
                                                        "Type=Application\nExec=/bin/true %U\n"
                                                        "StartupWMClass=viewer-main\n"
                                                        "[Desktop Action new]\nName=New\nExec=other\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, u"Viewer"_s);
    EXPECT_EQ(entry->icon, u"org.example.Viewer"_s);
    EXPECT_EQ(entry->program, u"/bin/true"_s);
    // The path is compared with the canonical form of `/bin/true`, so any symlink on the way must
    // already be resolved by `parse`.
    EXPECT_EQ(entry->programPath, QFileInfo(u"/bin/true"_s).canonicalFilePath());
    EXPECT_EQ(entry->startupWMClass, u"viewer-main"_s);
    // A Link entry and an empty file both give no entry at all.
    EXPECT_FALSE(OSKDesktopEntry::parse(u"site"_s, "[Desktop Entry]\nType=Link\nURL=https://x\n"));
    EXPECT_FALSE(OSKDesktopEntry::parse(u"empty"_s, ""));
}

// Which processes the entry launched: by the launcher's record, the bus name, a window of its class,
// its program's executable or (for a script) command name; never by a shell or launcher program.
TEST(OSKDesktopEntry, TellsTheProcessesItLaunched)
{
    OSKDesktopEntry viewer;
    viewer.id = u"org.example.Viewer"_s;
    viewer.program = u"viewer"_s;
    viewer.programPath = u"/opt/viewer/bin/viewer"_s;
    viewer.startupWMClass = u"Viewer"_s;
    // The shell copy keeps the viewer's id and window class and changes only the program. So a
    // match by executable alone must be refused when that program is a shell.
    OSKDesktopEntry shell = viewer;
    shell.program = u"sh"_s;
    shell.programPath = u"/usr/bin/sh"_s;

    const auto process = [](qint64 pid, const char *exe, const char *comm, const char *desktop = "") {
        OSKLaunchedApplication application;
        application.pid = pid;
        application.executablePath = QString::fromUtf8(exe);
        application.commandName = QString::fromUtf8(comm);
        application.desktopEntryPath = QString::fromUtf8(desktop);
        return application;
    };
    const struct
    {
        const char *name;
        // A reference member is fine here because `viewer` and `shell` outlive the table.
        const OSKDesktopEntry &entry;
        OSKLaunchedApplication application;
        QSet<qint64> classOwners;
        std::optional<qint64> busNameOwner;
        bool launched;
    } cases[] = {
        {"its executable", viewer, process(400, "/opt/viewer/bin/viewer", "viewer"), {}, {}, true},
        {"a script of its name", viewer, process(400, "/usr/bin/python3.12", "viewer"), {}, {}, true},
        {"the launcher's record",
         viewer,
         process(400, "/usr/lib/viewer/real", "real",
                 "/home/u/.local/share/applications/org.example.Viewer.desktop"),
         {},
         {},
         true},
        {"a window of its class", viewer, process(400, "/usr/lib/viewer/real", "real"), {400}, {}, true},
        {"its bus name", viewer, process(400, "/usr/lib/viewer/real", "real"), {}, 400, true},
        {"another program", viewer, process(400, "/usr/bin/xterm", "xterm"), {401}, 401, false},
        {"another entry's record",
         viewer,
         process(400, "/usr/lib/viewer/real", "real", "/home/u/.local/share/applications/other.desktop"),
         {},
         {},
         false},
        {"a shell command's shell", shell, process(400, "/usr/bin/sh", "sh"), {}, {}, false},
    };
    // In "another program", the window class and the bus name are owned by pid 401, not by the
    // process 400. So these signals count only when their pid is the process's own.
    for (const auto &c : cases)
        EXPECT_EQ(c.entry.launched(c.application, c.classOwners, c.busNameOwner), c.launched) << c.name;
}

// The id names a file of the user's data folder before the system's, and never one outside them.
TEST(OSKDesktopEntry, LocatesTheFileInTheDataFoldersUsersFirst)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString home = dir.path() + u"/home"_s;
    const QString system = dir.path() + u"/system"_s;
    ASSERT_TRUE(QDir().mkpath(home + u"/applications"_s));
    ASSERT_TRUE(QDir().mkpath(system + u"/applications"_s));
    const auto write = [](const QString &path, const QByteArray &contents) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    };
    ASSERT_TRUE(write(home + u"/applications/both.desktop"_s, "[Desktop Entry]\nType=Application\nExec=a\n"));
    ASSERT_TRUE(
        write(system + u"/applications/both.desktop"_s, "[Desktop Entry]\nType=Application\nExec=b\n"));
    ASSERT_TRUE(
        write(system + u"/applications/sys.desktop"_s, "[Desktop Entry]\nType=Application\nExec=c\n"));
    ASSERT_TRUE(write(dir.path() + u"/outside.desktop"_s, "[Desktop Entry]\nType=Application\nExec=d\n"));
    // The relative entry is listed ahead of the system folder. `sys` is still found there, so the
    // relative entry does not hide the system folder.
    qputenv("XDG_DATA_HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_DIRS", (u"relative:"_s + system).toLocal8Bit());

    // `both` exists in both folders; `a` comes from the user's copy, so the user's folder wins.
    EXPECT_EQ(OSKDesktopEntry::named(u"both"_s).value_or(OSKDesktopEntry()).program, u"a"_s);
    EXPECT_EQ(OSKDesktopEntry::named(u"sys"_s).value_or(OSKDesktopEntry()).program, u"c"_s);
    EXPECT_FALSE(OSKDesktopEntry::named(u"absent"_s));
    // Ids that climb out with `..` find no file, although `outside.desktop` exists.
    EXPECT_TRUE(OSKDesktopEntry::locate(u"../outside"_s).isEmpty());
    EXPECT_TRUE(OSKDesktopEntry::locate(u"../../outside"_s).isEmpty());
    // Clears the variables so later tests in the same process search the default folders.
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
}
