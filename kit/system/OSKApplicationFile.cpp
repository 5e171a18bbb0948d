#include "system/OSKApplicationFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The Type key of the [Desktop Entry] group; other groups (actions) may carry keys of the same name.
bool isApplicationDesktopEntry(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup || !line.startsWith("Type"))
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Type")
            return line.mid(equals + 1).trimmed() == "Application";
    }
    return false;
}

} // namespace

bool OSKApplicationFile::isApplication(const QString &path)
{
    const QFileInfo info(path);
    const QString extension = info.suffix();
    if (extension == QLatin1String("app") || extension == QLatin1String("APP"))
        return true;
    if (!info.exists() || info.isDir())
        return false;
    if (extension == QLatin1String("desktop"))
        return isApplicationDesktopEntry(path);
    // isExecutable follows symbolic links, as isFile does.
    return info.isFile() && info.isExecutable();
}

QString OSKApplicationFile::applicationName(const QString &path)
{
    QString name = path;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A leading dot starts a hidden file's name, not an extension.
    return dot > 0 ? name.left(dot) : name;
}
