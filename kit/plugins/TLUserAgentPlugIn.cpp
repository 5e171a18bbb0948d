#include "plugins/TLUserAgentPlugIn.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKClassRegistry.h"
#include "foundation/OSKValueReader.h"
#include "foundation/TLNotificationNames.h"
#include "foundation/TLScheduleKeys.h"
#include "ipc/TLCommunicationCenter.h"
#include "plugins/OSKUserNotificationCenter.h"
#include "plugins/TLUserNotificationCenterDelegate.h"
#include "system/OSKLog.h"

#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <link.h>

Q_LOGGING_CATEGORY(lcUserAgentPlugIn, "tarnoly.plugins.agent", QtWarningMsg)

namespace {

// Every code object mapped into the process, the program first, as the class registry names them.
QStringList mappedCodeObjects()
{
    QStringList paths{QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && info->dlpi_name[0] == '/') {
                const QString path = QFileInfo(QString::fromLocal8Bit(info->dlpi_name)).canonicalFilePath();
                if (!path.isEmpty())
                    static_cast<QStringList *>(data)->append(path);
            }
            return 0;
        },
        &paths);
    return paths;
}

// The agent application's bundle: the one that holds the agent's controller class, else the program's.
OSKBundle *agentBundle()
{
    if (const OSKClass *controller =
            OSKClassRegistry::find(TLUserAgentPlugIn::agentControllerClassName, mappedCodeObjects())) {
        if (OSKBundle *bundle = OSKBundle::bundleContainingCodeObject(controller->codeObjectPath))
            return bundle;
    }
    return OSKBundle::mainBundle();
}

// Qt knows long and short date formats only; the medium one is the long one without the weekday and
// with the month's abbreviated name ("Friday, 5 January 2024" gives "5 Jan 2024").
QString mediumDateFormat(const QLocale &locale)
{
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*|\\s*[,.]?\\s*d{4}"));
    format.remove(weekday);
    format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
    return format.trimmed();
}

} // namespace

void TLUserAgentPlugIn::loadNib()
{
    loadInterfaceFileNamedBy(interfaceFileKey);
}

void TLUserAgentPlugIn::actRequested()
{
    const std::lock_guard<std::mutex> locker(_actRequestLock);
    _actRequestedAt.start();
}

bool TLUserAgentPlugIn::takeActRequest()
{
    const std::lock_guard<std::mutex> locker(_actRequestLock);
    const bool recent = _actRequestedAt.isValid() && !_actRequestedAt.hasExpired(handBackMs);
    _actRequestedAt.invalidate();
    return recent;
}

void TLUserAgentPlugIn::actInDaemonNow()
{
    const std::optional<QVariantMap> info = occurrenceInfo(true);
    // The daemon asks once the occurrence is less than a second ahead.
    const std::optional<QDateTime> date = calendarDate();
    const bool due = date && QDateTime::currentDateTimeUtc().msecsTo(*date) < 1000;
    if (!info || !takeActRequest() || !due) {
        OSKLog("actInDaemonNow impossible");
        return;
    }
    // The daemon acts on a thread of its own; whether it could be reached is not this side's concern.
    TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
        OSKNotification(TLNotificationNames::daemonMustActEvent, TLNotificationNames::daemonTag, *info));
}

void TLUserAgentPlugIn::cancelEvent()
{
    const std::optional<QVariantMap> info = occurrenceInfo(false);
    if (!info) {
        OSKLog("cancelEvent impossible");
        return;
    }
    TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
        OSKNotification(TLNotificationNames::daemonMustRemoveEvent, TLNotificationNames::daemonTag, *info));
}

void TLUserAgentPlugIn::actInUserAgent() {}

void TLUserAgentPlugIn::stopAction() {}

void TLUserAgentPlugIn::anticipateBeforeSelfAction()
{
    if (OSKValueReader::isNonZero(parameterValue(TLScheduleKeys::alert)))
        showUserNotification();
}

void TLUserAgentPlugIn::stopAnticipation()
{
    if (!_userNotification)
        return;
    OSKUserNotificationCenter::defaultUserNotificationCenter().removeDeliveredNotification(
        *_userNotification);
    _userNotification.reset();
}

OSKUserNotification &TLUserAgentPlugIn::userNotification()
{
    if (!_userNotification) {
        OSKUserNotification notification;
        notification.setTitle(pluginName());
        const std::optional<QDateTime> date = calendarDate();
        // In UTC: a date read from a request is in UTC, one set in the process may carry a zone, and
        // one occurrence must keep one identifier.
        notification.setIdentifier(
            QStringLiteral("<%1>|<%2>")
                .arg(pluginIdentifier(), date ? date->toUTC().toString(Qt::ISODateWithMs) : QString()));
        _userNotification = notification;
    }
    return *_userNotification;
}

void TLUserAgentPlugIn::setUserNotification(const std::optional<OSKUserNotification> &notification)
{
    _userNotification = notification;
}

void TLUserAgentPlugIn::showUserNotification()
{
    if (timeBeforeSelfAnticipation() == -1)
        return;
    const std::optional<QDateTime> date = calendarDate();
    if (!date) {
        // A warning must say when the action comes; without a date there is nothing to announce.
        OSKLog("showUserNotification impossible");
        return;
    }
    // The process's locale: the user's, unless the application chose another for its texts. The user
    // reads the local time; requests bring the date in UTC.
    const QLocale locale;
    const QDateTime local = date->toLocalTime();
    const QString when =
        QStringLiteral("%1, %2").arg(locale.toString(local, mediumDateFormat(locale)),
                                     locale.toString(local, locale.timeFormat(QLocale::ShortFormat)));
    const OSKBundle *agent = agentBundle();
    const QString message = agent ? agent->localizedString(alertMessageKey) : alertMessageKey;
    const OSKBundle *framework = frameworkBundle();

    OSKUserNotification &notification = userNotification();
    notification.setInformativeText(OSKFormat(message, {when}));
    notification.setActionButtonTitle(framework ? framework->localizedString(cancelKey) : cancelKey);

    if (std::shared_ptr<TLUserAgentPlugIn> self = weak_from_this().lock())
        TLUserNotificationCenterDelegate::sharedInstance().setDelegateForUserNotification(std::move(self),
                                                                                          notification);
    else
        qCWarning(lcUserAgentPlugIn) << "Not owned by a shared_ptr: the callbacks of"
                                     << notification.identifier().value_or(QString()) << "reach nobody";
    OSKUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(notification);
}
