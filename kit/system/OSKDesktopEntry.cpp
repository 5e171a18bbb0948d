/*
 * Reads application desktop entries and decides whether a running process belongs to one. named()
 * finds the entry's file through locate(), which searches the XDG data folders in order. It then
 * hands up to 1 MiB of the file to parse(), which keeps only the [Desktop Entry] group's keys and
 * works out the program from Exec with programOf(). launched() compares a running application with
 * the entry by its desktop file, bus name owner, window class owners, executable path and command
 * name, in that order.
 */
#include "system/OSKDesktopEntry.h"

#include "system/OSKApplicationFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

namespace {

// Programs that run another one: the process of such a command is not told apart by its program.
const QSet<QString> &launcherPrograms()
{
    // Matching by program stops at these names, since a process showing one of them could belong
    // to any entry.
    static const QSet<QString> programs{
        QStringLiteral("sh"),   QStringLiteral("bash"),     QStringLiteral("dash"),
        QStringLiteral("zsh"),  QStringLiteral("env"),      QStringLiteral("flatpak"),
        QStringLiteral("snap"), QStringLiteral("python"),   QStringLiteral("python3"),
        QStringLiteral("perl"), QStringLiteral("java"),     QStringLiteral("xdg-open"),
        QStringLiteral("gio"),  QStringLiteral("exo-open"), QStringLiteral("kioclient5")};
    return programs;
}

// The arguments of an Exec value: double quotes group, a backslash escapes the next character.
QStringList splitCommand(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    // For env "my app" --x this gives env, my app and --x. An empty pair of quotes still makes an
    // empty argument because it sets started, and a backslash at the very end is kept as itself.
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (c == u'\\' && i + 1 < exec.size()) {
            current += exec.at(++i);
            started = true;
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (started)
                arguments.append(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments.append(current);
    return arguments;
}

// The key's value in a desktop file: the escapes of string values undone.
QString unescapedValue(const QByteArray &raw)
{
    QString value = QString::fromUtf8(raw);
    value.replace(QLatin1String("\\s"), QLatin1String(" "));
    value.replace(QLatin1String("\\t"), QLatin1String("\t"));
    value.replace(QLatin1String("\\n"), QLatin1String("\n"));
    value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return value;
}

QStringList dataFolders()
{
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored like an unset one, falling back to ~/.local/share.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        home = QDir::homePath() + QStringLiteral("/.local/share");
    // The user's folder comes first, so locate() prefers a user's entry over a system entry with
    // the same id.
    QStringList folders{home};
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    const QStringList system =
        dirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                       : dirs.split(u':', Qt::SkipEmptyParts);
    for (const QString &folder : system)
        if (QDir::isAbsolutePath(folder))
            folders.append(folder);
    return folders;
}

} // namespace

std::optional<OSKDesktopEntry> OSKDesktopEntry::parse(const QString &id, const QByteArray &contents)
{
    OSKDesktopEntry entry;
    entry.id = id;
    QString type;
    QString exec;
    bool inMainGroup = false;
    // A key repeated in the group takes its last value, and lines before any group header are
    // ignored.
    for (const QByteArray &rawLine : contents.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Comments and lines that have no '=' or begin with one are skipped.
        if (!inMainGroup || line.startsWith('#') || equals <= 0)
            continue;
        // Localized keys ("Name[fr]") are other keys: the untranslated name is the one always there.
        const QByteArray key = line.left(equals).trimmed();
        const QString value = unescapedValue(line.mid(equals + 1).trimmed());
        if (key == "Type")
            type = value;
        else if (key == "Name")
            entry.name = value;
        else if (key == "Icon")
            entry.icon = value;
        else if (key == "Exec")
            exec = value;
        else if (key == "StartupWMClass")
            entry.startupWMClass = value;
    }
    // Entries of any other type, such as links or directories, give nothing even when they carry a
    // Name or Exec.
    if (type != QLatin1String("Application"))
        return std::nullopt;
    entry.program = programOf(exec);
    // A bare name is looked up on PATH; when it is not found, programPath stays empty.
    if (!entry.program.isEmpty())
        entry.programPath = QDir::isAbsolutePath(entry.program)
                                ? entry.program
                                : QStandardPaths::findExecutable(entry.program);
    // The process table shows the executable with its links resolved.
    const QString canonical = QFileInfo(entry.programPath).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, so in that case the unresolved
    // path is kept.
    if (!canonical.isEmpty())
        entry.programPath = canonical;
    return entry;
}

QString OSKDesktopEntry::programOf(const QString &exec)
{
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*="));
    QStringList arguments = splitCommand(exec);
    // applicationName strips the folder, so /usr/bin/env is recognised as well as a bare env.
    if (!arguments.isEmpty() &&
        OSKApplicationFile::applicationName(arguments.first()) == QLatin1String("env")) {
        arguments.removeFirst();
        // For example, env -u LANG FOO=1 app %f drops -u together with LANG, then FOO=1, and stops
        // at app.
        while (!arguments.isEmpty() &&
               (assignment.match(arguments.first()).hasMatch() || arguments.first().startsWith(u'-'))) {
            // "-u NAME" takes the next argument with it.
            if (arguments.first() == QLatin1String("-u") || arguments.first() == QLatin1String("--unset"))
                arguments.removeFirst();
            if (!arguments.isEmpty())
                arguments.removeFirst();
        }
    }
    // A field code is replaced at launch; the program itself is never one.
    while (!arguments.isEmpty() && arguments.first().startsWith(u'%'))
        arguments.removeFirst();
    // An Exec made only of env settings or field codes gives an empty program.
    return arguments.value(0);
}

QString OSKDesktopEntry::locate(const QString &id)
{
    // An id with a slash or a leading dot would leave the applications folders.
    if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.'))
        return {};
    // The first folder holding applications/<id>.desktop as a file wins; a symbolic link to a file
    // counts, since isFile follows it.
    for (const QString &folder : dataFolders()) {
        QString path = folder + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

std::optional<OSKDesktopEntry> OSKDesktopEntry::named(const QString &id)
{
    const QString path = locate(id);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Only the first 1 MiB is parsed, so a larger file is read as that prefix.
    return parse(id, file.read(qint64(1024) * 1024));
}

bool OSKDesktopEntry::launched(const OSKLaunchedApplication &application, const QSet<qint64> &classOwners,
                               std::optional<qint64> busNameOwner) const
{
    // A process that reports its desktop file matches when that file's name without its extension
    // is the id, so org.example.Viewer.desktop matches the id org.example.Viewer.
    if (!application.desktopEntryPath.isEmpty() &&
        OSKApplicationFile::applicationName(application.desktopEntryPath) == id)
        return true;
    if (busNameOwner && *busNameOwner == application.pid)
        return true;
    // Window class owners count only for an entry that names a StartupWMClass.
    if (!startupWMClass.isEmpty() && classOwners.contains(application.pid))
        return true;
    // The command name is compared with the program's name cut to 15 characters, so a longer name
    // still matches a command name kept to that length.
    const QString programName = QFileInfo(program).fileName();
    // A program that is empty or a launcher cannot tell this entry's processes apart, so only the
    // checks above can match it.
    if (programName.isEmpty() || launcherPrograms().contains(programName))
        return false;
    // Both paths are compared as text; programPath already has its links resolved to match the
    // process table.
    if (!programPath.isEmpty() && application.executablePath == programPath)
        return true;
    // A script is run by its interpreter: its command name is still the script's.
    return !application.commandName.isEmpty() && application.commandName == programName.left(15);
}
