#pragma once

#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKStringTable.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantMap>

#include <memory>

#include <tl/expected.hpp>

class QLibrary;

// A folder of code and resources ("Name.app", "Name.tlplugin", "Name.prefPane", "Name.framework"):
// its Info.plist, its code objects, its classes, its string tables and its resources.
// One instance per folder for the life of the process, like the code it loads.
class OSKBundle
{
public:
    // The bundle at that folder, or nothing when the folder does not exist.
    static OSKBundle *bundleWithPath(const QString &path);
    // The bundle of the running program (the app that holds it, for executables inside one), if any.
    static OSKBundle *mainBundle();
    // The bundle whose code defines the object's class, or nothing for classes outside any bundle.
    static OSKBundle *bundleForObject(const QObject *object);
    // The bundle that holds a code object (an executable or a shared object inside it).
    static OSKBundle *bundleContainingCodeObject(const QString &codeObjectPath);
    // Paths of the bundles "*.<type>" directly inside a folder, in a stable order.
    static QStringList pathsForResourcesOfType(const QString &type, const QString &directory);

    QString bundlePath() const { return _path; }
    QString contentsPath() const;
    QString resourcePath() const;
    QVariantMap infoDictionary() const { return _info; }
    QVariant objectForInfoDictionaryKey(const QString &key) const { return _info.value(key); }
    QString bundleIdentifier() const;

    // The main code object ("Contents/Linux/<CFBundleExecutable>", ".so" for loadable code) and the
    // editor one ("<CFBundleExecutable>Editor.so"); empty when the bundle has none.
    QString executablePath() const;
    QString editorExecutablePath() const;

    // Maps the main (respectively editor) code object once; later calls answer the first result, with
    // the reason when it could not be mapped.
    tl::expected<void, QString> load();
    tl::expected<void, QString> loadEditor();
    bool isLoaded() const;

    // A class defined by this bundle's code objects (loaded or linked into the program).
    const OSKClass *classNamed(const QString &name) const;

    // The value for a key of a string table; the default, or the key itself when the default is empty,
    // when the table lacks the key.
    QString localizedString(const QString &key, const QString &defaultValue = {},
                            const QString &table = QStringLiteral("Localizable")) const;
    // The ".lproj" folders of the bundle in the order the user prefers them.
    QStringList preferredLocalizations() const;

    // A resource found by name, with or without its extension, at the top of Resources/ or in the
    // preferred localization; empty when there is none.
    QString pathForResource(const QString &name, const QString &type = {},
                            const QString &subdirectory = {}) const;

private:
    explicit OSKBundle(const QString &canonicalPath);
    tl::expected<void, QString> loadCodeObject(const QString &path, std::unique_ptr<QLibrary> &slot);
    QString stringsPath(const QString &table) const;

    QString _path;
    QVariantMap _info;
    bool _flatLayout = false; // frameworks keep code and Resources/ at the top

    mutable QMutex _lock;
    std::unique_ptr<QLibrary> _library;
    std::unique_ptr<QLibrary> _editorLibrary;
    mutable QHash<QString, std::optional<OSKStringTable>> _tables;
};
