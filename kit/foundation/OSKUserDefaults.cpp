/*
 * Keeps one domain's defaults in a QSettings file that uses a registered "plist" format, so values
 * are encoded by OSKPropertyList and keep their types. propertyListFormat registers the reader and
 * writer once. Each OSKUserDefaults opens a user-scope QSettings with that format, and its
 * accessors pass straight to it.
 */
#include "foundation/OSKUserDefaults.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKPropertyList.h"

#include <QFileInfo>

namespace {

// Defaults are kept as a property list rather than QSettings' INI text, which would hand integers and
// booleans back as strings: a stored 1 must read back as the number 1.
bool readPropertyList(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    // An empty device reads as no defaults rather than an error, so a new, empty file is valid.
    if (data.isEmpty())
        return true;
    std::optional<QVariant> value = OSKPropertyList::fromData(data);
    // Only a dictionary root can become the settings map, and false makes QSettings report a
    // format error.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return false;
    map = value->toMap();
    return true;
}

bool writePropertyList(QIODevice &device, const QSettings::SettingsMap &map)
{
    // toData returns an empty array for an unrepresentable value, so that case counts as a failed
    // write.
    const QByteArray data = OSKPropertyList::toData(QVariantMap(map));
    return !data.isEmpty() && device.write(data) == data.size();
}

QSettings::Format propertyListFormat()
{
    // A function-local static, so the format is registered once, on first use.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("plist"), readPropertyList, writePropertyList);
    return format;
}

} // namespace

OSKUserDefaults::OSKUserDefaults(const QString &domain)
    : _domain(domain)
    , _settings(std::make_unique<QSettings>(propertyListFormat(), QSettings::UserScope,
                                            QStringLiteral("Tarnoly"), domain))
{}

OSKUserDefaults &OSKUserDefaults::standardUserDefaults()
{
    // The domain is the main bundle's identifier or, without one, the file name of the running
    // executable.
    static OSKUserDefaults defaults([] {
        if (OSKBundle *main = OSKBundle::mainBundle(); main && !main->bundleIdentifier().isEmpty())
            return main->bundleIdentifier();
        return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), -1);
    }());
    return defaults;
}

QVariant OSKUserDefaults::objectForKey(const QString &key) const
{
    return _settings->value(key);
}

void OSKUserDefaults::setObject(const QVariant &value, const QString &key)
{
    // An invalid QVariant removes the key rather than storing it.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    _settings->setValue(key, value);
}

void OSKUserDefaults::removeObjectForKey(const QString &key)
{
    _settings->remove(key);
}

bool OSKUserDefaults::synchronize()
{
    _settings->sync();
    return _settings->status() == QSettings::NoError;
}

QString OSKUserDefaults::filePath() const
{
    return _settings->fileName();
}
