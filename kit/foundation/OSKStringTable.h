#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// A localization table ("key" = "value"; lines, with comments) as bundles keep them in their .lproj folders.
class OSKStringTable
{
public:
    // Parses a table in UTF-8 or, with a byte-order mark, UTF-16; nothing when the text is malformed.
    static std::optional<OSKStringTable> fromData(const QByteArray &data);
    static std::optional<OSKStringTable> fromFile(const QString &path);

    bool contains(const QString &key) const { return _entries.contains(key); }
    std::optional<QString> value(const QString &key) const;
    qsizetype size() const { return _entries.size(); }
    QStringList keys() const { return _entries.keys(); }

private:
    QHash<QString, QString> _entries;
};
