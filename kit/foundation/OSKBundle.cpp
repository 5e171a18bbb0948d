/*
 * Locates bundle folders, reads their Info.plist, and resolves code objects, localized strings and
 * resources inside them. Instances are created only in bundleWithPath, which canonicalises the
 * path and keeps one instance per folder in a process-wide map guarded by a mutex; instances are
 * never freed. Two layouts are handled: nested, with Contents/, and flat, with Resources/ at the
 * top and no Contents/. Code loading and the string-table cache share each instance's own mutex.
 */
#include "foundation/OSKBundle.h"

#include "foundation/OSKPropertyList.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLocale>

#include <map>

namespace {

// Owns every bundle for the life of the process; map nodes and the owned objects never move, so
// pointers handed out stay valid.
struct BundleCache
{
    QMutex lock;
    std::map<QString, std::unique_ptr<OSKBundle>> bundles;
};

BundleCache &cache()
{
    static BundleCache instance;
    return instance;
}

bool isBundleFolder(const QDir &dir)
{
    // A folder counts as a bundle when it is named *.framework, or when it has any extension and a
    // Contents/Info.plist; "Foo.app" with that file matches, a plain "Contents" folder does not.
    if (dir.dirName().endsWith(QLatin1String(".framework")))
        return true;
    return !QFileInfo(dir.dirName()).suffix().isEmpty() &&
           QFileInfo::exists(dir.filePath(QStringLiteral("Contents/Info.plist")));
}

} // namespace

// The layout is flat only when Contents is absent and Resources is present; a folder with neither
// is treated as nested, so its paths point under Contents.
OSKBundle::OSKBundle(const QString &canonicalPath)
    : _path(canonicalPath)
    , _flatLayout(!QFileInfo::exists(canonicalPath + QLatin1String("/Contents")) &&
                  QFileInfo::exists(canonicalPath + QLatin1String("/Resources")))
{
    const QString plist = _flatLayout ? _path + QLatin1String("/Resources/Info.plist")
                                      : _path + QLatin1String("/Contents/Info.plist");
    // A missing, unreadable or non-dictionary plist leaves _info empty, so the identifier and the
    // executable name read as empty strings.
    if (std::optional<QVariant> info = OSKPropertyList::readFile(plist);
        info && info->typeId() == QMetaType::QVariantMap)
        _info = info->toMap();
}

OSKBundle *OSKBundle::bundleWithPath(const QString &path)
{
    // Empty for a missing path; links are resolved, so two spellings of one folder share a single
    // instance.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(canonical).isDir())
        return nullptr;
    BundleCache &c = cache();
    QMutexLocker locker(&c.lock);
    // operator[] inserts an empty slot the first time a path is seen; the lock covers both lookup
    // and construction, so two threads cannot build two instances.
    std::unique_ptr<OSKBundle> &slot = c.bundles[canonical];
    if (!slot)
        slot.reset(new OSKBundle(canonical));
    return slot.get();
}

OSKBundle *OSKBundle::mainBundle()
{
    // The kernel's link gives the running program's real file, and its bundle is found by walking
    // up from there.
    return bundleContainingCodeObject(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
}

OSKBundle *OSKBundle::bundleForObject(const QObject *object)
{
    if (!object)
        return nullptr;
    // typeid on the dereferenced object yields its dynamic type, so a subclass registered by a
    // plug-in leads to that plug-in's bundle.
    const OSKClass *described = OSKClassRegistry::findByType(std::type_index(typeid(*object)));
    return described ? bundleContainingCodeObject(described->codeObjectPath) : nullptr;
}

OSKBundle *OSKBundle::bundleContainingCodeObject(const QString &codeObjectPath)
{
    QDir dir = QFileInfo(codeObjectPath).absoluteDir();
    // Walks up from the code object's folder and stops before testing the root;
    // /opt/X.app/Contents/Linux/x tries Linux, Contents, then X.app.
    while (!dir.isRoot()) {
        if (isBundleFolder(dir))
            return bundleWithPath(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    return nullptr;
}

QStringList OSKBundle::pathsForResourcesOfType(const QString &type, const QString &directory)
{
    QStringList paths;
    const QDir dir(directory);
    // Files as well as folders match the pattern, and the names are sorted.
    const QStringList names =
        dir.entryList({QLatin1String("*.") + type}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        paths << dir.filePath(name);
    return paths;
}

QString OSKBundle::contentsPath() const
{
    return _flatLayout ? _path : _path + QLatin1String("/Contents");
}

QString OSKBundle::resourcePath() const
{
    return contentsPath() + QLatin1String("/Resources");
}

QString OSKBundle::bundleIdentifier() const
{
    return _info.value(QStringLiteral("CFBundleIdentifier")).toString();
}

QString OSKBundle::executablePath() const
{
    const QString name = _info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (name.isEmpty())
        return {};
    // Flat bundles keep code at the top, nested ones under Contents/Linux; the bare name is tried
    // before the ".so" form.
    const QString folder = _flatLayout ? _path : contentsPath() + QLatin1String("/Linux");
    for (const QString &candidate :
         {folder + QLatin1Char('/') + name, folder + QLatin1Char('/') + name + QLatin1String(".so")}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString OSKBundle::editorExecutablePath() const
{
    const QString name = _info.value(QStringLiteral("CFBundleExecutable")).toString();
    if (name.isEmpty())
        return {};
    // Unlike executablePath, this always looks in a Linux folder, which sits at the top of a flat
    // bundle.
    const QString candidate = contentsPath() + QLatin1String("/Linux/") + name + QLatin1String("Editor.so");
    return QFileInfo(candidate).isFile() ? candidate : QString();
}

tl::expected<void, QString> OSKBundle::loadCodeObject(const QString &path, std::unique_ptr<QLibrary> &slot)
{
    // Serialises concurrent loads, so a slot gets only one QLibrary.
    QMutexLocker locker(&_lock);
    if (path.isEmpty())
        return tl::unexpected(QStringLiteral("%1 has no code object").arg(_path));
    // A failed load keeps its QLibrary, so later calls return the same error without trying again.
    if (!slot) {
        slot = std::make_unique<QLibrary>(path);
        // Plug-ins share the program's view of the Kit's types, so interfaces can be tested by dynamic_cast.
        slot->setLoadHints(QLibrary::ExportExternalSymbolsHint);
        slot->load();
    }
    if (!slot->isLoaded())
        return tl::unexpected(slot->errorString());
    return {};
}

tl::expected<void, QString> OSKBundle::load()
{
    return loadCodeObject(executablePath(), _library);
}

tl::expected<void, QString> OSKBundle::loadEditor()
{
    // and_then stops at the first error, so the editor code is mapped only after the main code
    // object has loaded.
    return load().and_then([this] { return loadCodeObject(editorExecutablePath(), _editorLibrary); });
}

bool OSKBundle::isLoaded() const
{
    QMutexLocker locker(&_lock);
    return _library && _library->isLoaded();
}

const OSKClass *OSKBundle::classNamed(const QString &name) const
{
    QStringList codeObjects;
    // Paths are canonicalised the way the registry stores them, and only classes from these files
    // match.
    for (const QString &path : {executablePath(), editorExecutablePath()}) {
        if (!path.isEmpty())
            codeObjects << QFileInfo(path).canonicalFilePath();
    }
    return OSKClassRegistry::find(name, codeObjects);
}

QStringList OSKBundle::preferredLocalizations() const
{
    QStringList candidates;
    for (const QString &tag : QLocale::system().uiLanguages()) {
        const QLocale locale(tag);
        // Each system language adds its tag, the underscore form, its code and its English name,
        // for example "de-CH", "de_CH", "de", "German".
        candidates << tag << QString(tag).replace(QLatin1Char('-'), QLatin1Char('_'))
                   << QLocale::languageToCode(locale.language())
                   << QLocale::languageToString(locale.language());
    }
    const QString development = _info.value(QStringLiteral("CFBundleDevelopmentRegion")).toString();
    if (!development.isEmpty())
        candidates << development;
    // Fixed fallbacks follow the development region; names already found are skipped below.
    candidates << QStringLiteral("en") << QStringLiteral("English") << QStringLiteral("Base");

    QStringList present;
    const QDir resources(resourcePath());
    for (const QString &name : std::as_const(candidates)) {
        const QString folder = name + QLatin1String(".lproj");
        if (!name.isEmpty() && !present.contains(folder) && resources.exists(folder))
            present << folder;
    }
    // Any remaining .lproj folders are appended alphabetically, so every localization stays
    // reachable.
    for (const QString &folder : resources.entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name)) {
        if (!present.contains(folder))
            present << folder;
    }
    return present;
}

QString OSKBundle::stringsPath(const QString &table) const
{
    for (const QString &folder : preferredLocalizations()) {
        QString path =
            resourcePath() + QLatin1Char('/') + folder + QLatin1Char('/') + table + QLatin1String(".strings");
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString OSKBundle::localizedString(const QString &key, const QString &defaultValue,
                                   const QString &table) const
{
    QMutexLocker locker(&_lock);
    auto it = _tables.find(table);
    if (it == _tables.end()) {
        const QString path = stringsPath(table);
        // A missing table is cached as nullopt, so later lookups skip the search on disk.
        it = _tables.insert(table, path.isEmpty() ? std::nullopt : OSKStringTable::fromFile(path));
    }
    if (it->has_value()) {
        if (std::optional<QString> value = (*it)->value(key))
            return *value;
    }
    return defaultValue.isEmpty() ? key : defaultValue;
}

QString OSKBundle::pathForResource(const QString &name, const QString &type,
                                   const QString &subdirectory) const
{
    // The top of Resources is searched before the localization folders, and subdirectory is
    // appended to each folder.
    QStringList folders{resourcePath()};
    for (const QString &lproj : preferredLocalizations())
        folders << resourcePath() + QLatin1Char('/') + lproj;
    const QString fileName = type.isEmpty() ? name : name + QLatin1Char('.') + type;
    for (QString folder : std::as_const(folders)) {
        if (!subdirectory.isEmpty())
            folder += QLatin1Char('/') + subdirectory;
        const QDir dir(folder);
        // An exact name wins; with no type, the first file named "name.*" in sorted order is
        // taken, so "icon" finds icon.png before icon.svg.
        if (dir.exists(fileName) && !fileName.isEmpty())
            return dir.filePath(fileName);
        if (type.isEmpty()) {
            const QStringList matches = dir.entryList({name + QLatin1String(".*")}, QDir::Files, QDir::Name);
            if (!matches.isEmpty())
                return dir.filePath(matches.first());
        }
    }
    return {};
}
