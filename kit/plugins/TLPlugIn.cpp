/*
 * Implements the base shared by every plug-in side. It resolves the object's bundle lazily, once,
 * and stores the optional parameter dictionary and occurrence date. From these it builds the
 * user-info that requests about the occurrence carry. It also loads interface files on the main
 * thread and keeps their root objects until the plug-in is destroyed.
 */
#include "plugins/TLPlugIn.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKInterfaceLoader.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <dlfcn.h>

// The category of the interface-loading warnings below.
Q_LOGGING_CATEGORY(lcPlugIn, "tarnoly.plugins")

TLPlugIn::TLPlugIn()
    : _parameters(QVariantMap())
{}

TLPlugIn::~TLPlugIn()
{
    for (const QPointer<QObject> &object : std::as_const(_interfaceObjects)) {
        // QPointer is null once the object was destroyed elsewhere, so it is skipped rather than
        // deleted twice.
        if (!object)
            continue;
        // Interface objects live on the main thread, while the agent drops its plug-ins from workers.
        if (object->thread() == QThread::currentThread())
            delete object.data();
        else
            object->deleteLater();
    }
}

bool TLPlugIn::initializeClass(OSKBundle *)
{
    return true;
}

void TLPlugIn::terminateClass() {}

OSKBundle *TLPlugIn::bundle() const
{
    // The most derived class is only known once construction is over, so the bundle is found on first use.
    std::call_once(_bundleResolved, [this] { _bundle = OSKBundle::bundleForObject(this); });
    return _bundle;
}

void TLPlugIn::setBundle(OSKBundle *bundle)
{
    // An empty action spends the once flag, so a later bundle() keeps this value instead of
    // looking one up.
    std::call_once(_bundleResolved, [] {});
    _bundle = bundle;
}

QString TLPlugIn::pluginIdentifier() const
{
    OSKBundle *own = bundle();
    // Empty without a bundle; the folder loader skips a plug-in whose identifier is empty.
    return own ? own->bundleIdentifier() : QString();
}

void TLPlugIn::setParameters(const std::optional<QVariantMap> &parameters)
{
    _parameters = parameters;
}

QVariantMap *TLPlugIn::parameters()
{
    // Points into the stored optional: it stays valid only while the object keeps a dictionary.
    return _parameters ? &*_parameters : nullptr;
}

const QVariantMap *TLPlugIn::parameters() const
{
    return _parameters ? &*_parameters : nullptr;
}

void TLPlugIn::setCalendarDate(const std::optional<QDateTime> &date)
{
    // An invalid date is stored as none, so occurrenceInfo then builds no request.
    if (date && date->isValid())
        _calendarDate = date;
    else
        _calendarDate.reset();
}

std::optional<QDateTime> TLPlugIn::calendarDate() const
{
    return _calendarDate;
}

qint64 TLPlugIn::timeBeforeSelfAnticipation() const
{
    // A missing or zero alert flag means no warning at all; otherwise the stored delay is
    // returned, e.g. alert 1 with a delay of 300 gives 300 seconds.
    if (OSKValueReader::integerValue(parameterValue(TLScheduleKeys::alert)) == 0)
        return -1;
    return qint64(OSKValueReader::intValue(parameterValue(TLScheduleKeys::delayBeforeAlert)));
}

qint32 TLPlugIn::timeOut() const
{
    // Three minutes late is still acted on unless a subclass narrows it.
    return -180;
}

QString TLPlugIn::pluginName() const
{
    // Looks the bundle up on every call instead of using bundle(), so a bundle given through
    // setBundle does not change the name.
    const OSKBundle *own = OSKBundle::bundleForObject(this);
    return own ? own->localizedString(pluginNameKey) : pluginNameKey;
}

OSKBundle *TLPlugIn::frameworkBundle()
{
    Dl_info info{};
    // Asks which mapped file holds this very function, i.e. the Kit's own code object; failure
    // gives no bundle.
    if (dladdr(reinterpret_cast<const void *>(&TLPlugIn::frameworkBundle), &info) == 0 || !info.dli_fname)
        return nullptr;
    return OSKBundle::bundleContainingCodeObject(QString::fromLocal8Bit(info.dli_fname));
}

QVariant TLPlugIn::parameterValue(const QString &key) const
{
    return _parameters ? _parameters->value(key) : QVariant();
}

std::optional<QVariantMap> TLPlugIn::occurrenceInfo(bool withParameters) const
{
    const OSKBundle *own = bundle();
    if (!_calendarDate || !own)
        return std::nullopt;
    QVariantMap info{{TLNotificationNames::scheduleDateKey, *_calendarDate},
                     {TLNotificationNames::scheduleBundlePathKey, own->bundlePath()}};
    if (withParameters)
        info.insert(TLNotificationNames::scheduleParametersKey, _parameters.value_or(QVariantMap()));
    return info;
}

bool TLPlugIn::loadInterfaceFileNamedBy(const QString &infoKey)
{
    const OSKBundle *own = bundle();
    const QString name = own ? own->objectForInfoDictionaryKey(infoKey).toString() : QString();
    // Past this check `own` is non-null: without a bundle the name is empty.
    if (name.isEmpty())
        return false;
    // A ".ui" file of that name first, then a resource named exactly as given.
    QString path = own->pathForResource(name, QStringLiteral("ui"));
    if (path.isEmpty())
        path = own->pathForResource(name);
    OSKInterfaceLoader *loader = OSKInterfaceLoader::registeredLoader();
    if (path.isEmpty() || !loader) {
        qCWarning(lcPlugIn) << "cannot load the interface file" << name << "of" << own->bundlePath()
                            << (loader ? "(no such file)" : "(no interface loader in this process)");
        return false;
    }
    // Interface objects are widgets, which only the main thread may make; agents load from workers.
    tl::expected<QObject *, QString> root = tl::unexpected(QString());
    auto load = [&] {
        root = loader->load(path, this, nullptr);
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        load();
    else
        QMetaObject::invokeMethod(app, load, Qt::BlockingQueuedConnection);
    if (!root) {
        qCWarning(lcPlugIn).noquote() << "cannot load the interface file" << root.error();
        return false;
    }
    // Kept for the destructor, which deletes each object on its own thread.
    _interfaceObjects.append(*root);
    return true;
}
