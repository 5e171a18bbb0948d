#pragma once

#include <QByteArray>
#include <QString>
#include <QStringConverter>

#include <optional>

// String helpers shared by every process: tilde expansion from the password database, random name
// suffixes, substring tests, alias resolution and checked decoding of raw bytes.
class OSKStringExtensions
{
public:
    // A path whose first character is "~" becomes the real user's home, "/" and everything after the
    // tilde ("~/x" gives home + "//x", "~bob/x" gives home + "/bob/x": other users' homes are not looked
    // up). The environment is not consulted, so a root process expands to root's home. Without a leading
    // tilde, or without a home in the password database, the path comes back unchanged.
    static QString expandTildeInPath(const QString &path);

    // length letters drawn uniformly from "a" to "y" ("z" never occurs); empty for a length below 1.
    static QString randomStringWithLength(int length);

    // Whether other occurs in receiver; a null or empty other never does.
    static bool contains(const QString &receiver, const QString &other);
    static bool containsInsensitive(const QString &receiver, const QString &other);

    // This platform has no file aliases, so every path is its own target. Symbolic links are left alone
    // on purpose: callers want the path they were given, not its canonical form.
    static QString resolveAlias(const QString &path);
    // The path with an alias anywhere along it replaced by its target; unchanged here, as above.
    static QString resolveContainedAliases(const QString &path);

    // The bytes decoded in the encoding, or nothing when they are not valid for it (malformed or
    // truncated sequences, unpaired surrogates, code points beyond U+10FFFF).
    static std::optional<QString> stringWithData(const QByteArray &data, QStringConverter::Encoding encoding);
};
