#include "system/OSKSystemInfo.h"

#include "foundation/OSKPaths.h"
#include "foundation/OSKValueReader.h"
#include "system/backends/OSKHostnamedComputerNameSource.h"
#include "system/backends/OSKLogindConsoleUserSource.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

#include <mutex>

namespace {

// os-release values are shell words: one level of quotes, and inside double quotes a backslash escapes
// the next character.
QString unquotedShellValue(const QString &value)
{
    if (value.size() < 2)
        return value;
    const QChar quote = value.front();
    if ((quote != u'"' && quote != u'\'') || value.back() != quote)
        return value;
    QString inner = value.mid(1, value.size() - 2);
    if (quote == u'\'')
        return inner;
    QString unescaped;
    unescaped.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) == u'\\' && i + 1 < inner.size())
            ++i;
        unescaped.append(inner.at(i));
    }
    return unescaped;
}

// A POSIX locale name ("de_DE.UTF-8@euro") as a language identifier ("de-DE"); nothing for the
// portable locale, which names no language.
std::optional<QString> languageOfLocaleName(QString locale)
{
    locale = locale.section(u'@', 0, 0).section(u'.', 0, 0).trimmed();
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return std::nullopt;
    return locale.replace(u'_', u'-');
}

// The locale that decides the language of messages, as the C library picks it.
QString messagesLocaleName()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return {};
}

} // namespace

std::optional<QString> OSKSystemInfo::loggedInUser()
{
    const std::optional<OSKConsoleUser> user = OSKLogindConsoleUserSource().consoleUser();
    if (!user || user->name.isEmpty())
        return std::nullopt;
    return user->name;
}

uint OSKSystemInfo::loggedInUserID()
{
    const std::optional<OSKConsoleUser> user = OSKLogindConsoleUserSource().consoleUser();
    return user ? user->uid : 0;
}

std::optional<QString> OSKSystemInfo::systemVersion()
{
    QFile file(OSKPaths::resolve(OSKPaths::osRelease));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    std::optional<QString> version;
    // A later assignment wins, as when the file is sourced by a shell.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        if (line.startsWith(u'#') || equals <= 0 || line.left(equals) != QLatin1String("VERSION_ID"))
            continue;
        version = unquotedShellValue(line.mid(equals + 1));
    }
    if (version && version->isEmpty())
        return std::nullopt;
    return version;
}

int OSKSystemInfo::systemType()
{
    static std::once_flag computed;
    static int type = 0;
    std::call_once(computed, [] {
        const QString version = systemVersion().value_or(QString());
        type = OSKValueReader::intValue(version.section(u'.', 0, 0));
    });
    return type;
}

int OSKSystemInfo::systemSubtype()
{
    static std::once_flag computed;
    static int subtype = 0;
    std::call_once(computed, [] {
        const QString version = systemVersion().value_or(QString());
        // Without a "." there is no second number; without a second "." the rest is the second number.
        subtype = version.contains(u'.') ? OSKValueReader::intValue(version.section(u'.', 1, 1)) : 0;
    });
    return subtype;
}

std::optional<QString> OSKSystemInfo::rendezvousName()
{
    if (std::optional<QString> name = OSKHostnamedComputerNameSource().computerName())
        return name;
    const QString hostName = QSysInfo::machineHostName();
    if (hostName.isEmpty())
        return std::nullopt;
    return hostName;
}

std::optional<QStringList> OSKSystemInfo::userPreferedLanguages()
{
    QStringList candidates = qEnvironmentVariable("LANGUAGE").split(u':', Qt::SkipEmptyParts);
    candidates.append(messagesLocaleName());
    if (candidates.join(QString()).trimmed().isEmpty())
        candidates = QLocale::system().uiLanguages();
    QStringList languages;
    for (const QString &candidate : std::as_const(candidates)) {
        const std::optional<QString> language = languageOfLocaleName(candidate);
        if (language && !languages.contains(*language))
            languages.append(*language);
    }
    if (languages.isEmpty())
        return std::nullopt;
    return languages;
}
