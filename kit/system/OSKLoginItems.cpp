/*
 * Finds and writes XDG autostart entries for an application. Each "*.desktop" file's [Desktop
 * Entry] group is read to learn the path the entry starts: its own path key when set, else the
 * program of its Exec line. setLoginItem first removes every entry whose path has the
 * application's file name, then writes a fresh entry through QSaveFile. The parameterless forms
 * find the running application's path and the autostart folder, then hand both to the forms that
 * take them.
 */
#include "system/OSKLoginItems.h"

#include "foundation/OSKBundle.h"
#include "system/OSKApplicationFile.h"
#include "system/OSKRealHomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString pathKey = QStringLiteral("X-Tarnoly-Path");
const QString hideKey = QStringLiteral("X-Tarnoly-Hide");

// The value of a key of the [Desktop Entry] group.
QString entryValue(const QString &file, const QString &key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Keys count only inside [Desktop Entry]; any other group header turns matching off until that
    // header appears again.
    bool inMainGroup = false;
    while (!entry.atEnd()) {
        const QString line = QString::fromUtf8(entry.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // equals > 0 skips lines that start with '='; the first match wins, so "Exec = app" gives
        // "app".
        if (inMainGroup && equals > 0 && line.left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return {};
}

// The program of an Exec line: its first argument, quoted or not, per the desktop entry rules.
QString execProgram(const QString &exec)
{
    // An unquoted line gives its first word: "/usr/bin/app --hidden" gives "/usr/bin/app".
    if (!exec.startsWith(u'"'))
        return exec.section(u' ', 0, 0);
    QString program;
    for (qsizetype i = 1; i < exec.size(); ++i) {
        if (exec[i] == u'"')
            break;
        // A backslash takes the next character literally: "\"/a\\\"b\" x" gives /a"b; an unclosed
        // quote takes the rest of the line.
        if (exec[i] == u'\\' && i + 1 < exec.size())
            ++i;
        program.append(exec[i]);
    }
    return program;
}

QString itemPath(const QString &file)
{
    const QString own = entryValue(file, pathKey);
    // The own key wins, so an entry whose Exec names an executable still maps to the application
    // path written beside it.
    return own.isEmpty() ? execProgram(entryValue(file, QStringLiteral("Exec"))) : own;
}

QString quotedForExec(const QString &path)
{
    QString quoted = path;
    // The backslash is escaped first, so the backslashes added for the other characters are not
    // doubled: a$b becomes "a\$b".
    for (const QChar special : {u'\\', u'"', u'`', u'$'})
        quoted.replace(special, QStringLiteral("\\") + special);
    return u'"' + quoted + u'"';
}

QStringList itemFiles(const QString &folder)
{
    QStringList files;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name))
        files.append(folder + u'/' + name);
    return files;
}

} // namespace

QString OSKLoginItems::autostartFolder()
{
    // A relative or empty XDG_CONFIG_HOME is ignored and the real home's ~/.config is used
    // instead.
    const QString configured = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    const QString base =
        QDir::isAbsolutePath(configured) ? configured : RealHomeDirectory() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString OSKLoginItems::runningApplicationPath()
{
    if (const OSKBundle *bundle = OSKBundle::mainBundle())
        return bundle->bundlePath();
    // Without a bundle, this is the executable's link target; it is empty when the link cannot be
    // read, which the callers treat as no application.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void OSKLoginItems::setLoginItem(bool enable, bool hide)
{
    const QString path = runningApplicationPath();
    if (path.isEmpty())
        return;
    // The executable is passed apart from the path, so Exec launches the binary while the path key
    // records the bundle.
    setLoginItem(autostartFolder(), path, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), enable,
                 hide);
}

bool OSKLoginItems::isLoginItem()
{
    const QString path = runningApplicationPath();
    return !path.isEmpty() && isLoginItem(autostartFolder(), path);
}

void OSKLoginItems::setLoginItem(const QString &folder, const QString &applicationPath,
                                 const QString &executable, bool enable, bool hide)
{
    // The folder is never created; a missing folder means nothing is written.
    if (!QFileInfo(folder).isDir() || applicationPath.isEmpty())
        return;
    const QString fileName = QFileInfo(applicationPath).fileName();
    // Removing by file name drops entries for copies elsewhere as well as the entry rewritten
    // below, so one item remains per application name.
    for (const QString &file : itemFiles(folder))
        if (QFileInfo(itemPath(file)).fileName() == fileName)
            QFile::remove(file);
    if (!enable)
        return;
    // QSaveFile writes to a temporary file that commit() renames, so a failed write leaves no
    // partial entry.
    QSaveFile item(folder + u'/' + fileName + QStringLiteral(".desktop"));
    if (!item.open(QIODevice::WriteOnly))
        return;
    const QString text =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n%3=%4\n%5=%6\n")
            .arg(OSKApplicationFile::applicationName(applicationPath),
                 quotedForExec(executable.isEmpty() ? applicationPath : executable), pathKey, applicationPath,
                 hideKey, hide ? QStringLiteral("true") : QStringLiteral("false"));
    item.write(text.toUtf8());
    item.commit();
}

bool OSKLoginItems::isLoginItem(const QString &folder, const QString &applicationPath)
{
    // Unlike removal, this compares whole paths exactly.
    for (const QString &file : itemFiles(folder))
        if (itemPath(file) == applicationPath)
            return true;
    return false;
}
