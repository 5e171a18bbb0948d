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

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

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

// The short time format keeps seconds in some locales (the C locale's "HH:mm:ss"): a warning names the
// minute of the action, as the settings window does.
QString shortTimeFormat(const QLocale &locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    format.remove(seconds);
    return format.trimmed();
}

QString agentText(const QString &key)
{
    const OSKBundle *agent = agentBundle();
    return agent ? agent->localizedString(key) : key;
}

// Warnings are filled, updated and withdrawn on the main thread, where the notification centre and the
// countdown's timer live; plug-in objects warn and act from worker threads.
template<typename Work> void onMainThread(Work work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

OSKUserNotification &asFromProduct(OSKUserNotification &notification)
{
    notification.setApplicationName(TLUserAgentPlugIn::productName);
    const OSKBundle *agent = agentBundle();
    const QString icon =
        agent ? agent->pathForResource(TLUserAgentPlugIn::productIconName, QStringLiteral("svg")) : QString();
    // Outside a staged or installed bundle the icon theme may still know the product.
    notification.setIcon(icon.isEmpty() ? TLUserAgentPlugIn::productIconName : icon);
    return notification;
}

} // namespace

TLUserAgentPlugIn::~TLUserAgentPlugIn()
{
    if (_countdown)
        _countdown->deleteLater();
}

QStringList TLUserAgentPlugIn::warningDetails() const
{
    return {};
}

QString TLUserAgentPlugIn::countdownText(qint64 secondsLeft)
{
    if (secondsLeft <= 0)
        return {};
    // "In 1 min" down to 56 s, so that no "60 s" follows it.
    if (secondsLeft > 55)
        return OSKFormat(agentText(countdownMinutesKey), {QString::number((secondsLeft + 59) / 60)});
    return OSKFormat(agentText(countdownSecondsKey), {QString::number((secondsLeft + 4) / 5 * 5)});
}

QString TLUserAgentPlugIn::dateText(const QDateTime &date)
{
    // The process's locale: the user's, unless the application chose another for its texts. The user
    // reads the local time; requests bring the date in UTC.
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    return QStringLiteral("%1, %2").arg(locale.toString(local, mediumDateFormat(locale)),
                                        locale.toString(local, shortTimeFormat(locale)));
}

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
    const bool taken = TLCommunicationCenter::sharedInstance().postNotificationToDaemon(
        OSKNotification(TLNotificationNames::daemonMustRemoveEvent, TLNotificationNames::daemonTag, *info));
    const std::optional<QDateTime> date = calendarDate();
    OSKUserNotification outcome;
    outcome.setIdentifier(userNotification().identifier().value_or(QString()) + QStringLiteral("|cancel"));
    outcome.setTitle(pluginName());
    // A Cancel the daemon never heard would leave the action to come while the user thinks it gone.
    outcome.setInformativeText(taken
                                   ? OSKFormat(agentText(cancelledKey), {date ? dateText(*date) : QString()})
                                   : agentText(cancelFailedKey));
    outcome.setTransient(taken);
    if (taken)
        stopAnticipation();
    else
        OSKLog("cancelEvent: le demon ne repond pas");
    onMainThread([&] {
        OSKUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(
            asFromProduct(outcome));
    });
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
    onMainThread([this] {
        stopCountdown();
        if (!_userNotification)
            return;
        OSKUserNotificationCenter::defaultUserNotificationCenter().removeDeliveredNotification(
            *_userNotification);
        _userNotification.reset();
    });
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
    const OSKBundle *framework = frameworkBundle();
    const QString cancel = framework ? framework->localizedString(cancelKey) : cancelKey;
    QStringList message{OSKFormat(agentText(alertMessageKey), {dateText(*date)})};
    message << warningDetails();
    const std::shared_ptr<TLUserAgentPlugIn> self = weak_from_this().lock();

    onMainThread([&] {
        _warningMessage = message.join(QLatin1Char('\n'));
        OSKUserNotification &notification = asFromProduct(userNotification());
        notification.setInformativeText(warningText(QDateTime::currentDateTimeUtc().secsTo(*date)));
        notification.setActionButtonTitle(cancel);
        if (self)
            TLUserNotificationCenterDelegate::sharedInstance().setDelegateForUserNotification(self,
                                                                                              notification);
        else
            qCWarning(lcUserAgentPlugIn) << "Not owned by a shared_ptr: the callbacks of"
                                         << notification.identifier().value_or(QString()) << "reach nobody";
        if (!OSKUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(notification) ||
            !self)
            return;
        if (!_countdown) {
            _countdown = new QTimer;
            _countdown->setInterval(countdownTickMs);
            // The timer holds no share: an object dropped by the agent ends its countdown.
            connect(_countdown, &QTimer::timeout, _countdown,
                    [weak = std::weak_ptr<TLUserAgentPlugIn>(self), timer = _countdown.data()] {
                        if (const std::shared_ptr<TLUserAgentPlugIn> object = weak.lock())
                            object->updateCountdown();
                        else
                            timer->deleteLater();
                    });
        }
        _countdown->start();
    });
}

QString TLUserAgentPlugIn::warningText(qint64 secondsLeft) const
{
    const QString countdown = countdownText(secondsLeft);
    return countdown.isEmpty() ? _warningMessage : _warningMessage + QLatin1Char('\n') + countdown;
}

void TLUserAgentPlugIn::updateCountdown()
{
    const std::optional<QDateTime> date = calendarDate();
    OSKUserNotificationCenter &centre = OSKUserNotificationCenter::defaultUserNotificationCenter();
    // A warning the user closed stays closed: the countdown shows only on a warning still shown.
    const QList<OSKUserNotification> delivered = centre.deliveredNotifications();
    const bool shown =
        _userNotification &&
        std::any_of(delivered.cbegin(), delivered.cend(), [this](const OSKUserNotification &one) {
            return one.isEqualToUserNotification(*_userNotification);
        });
    if (!date || !shown) {
        stopCountdown();
        return;
    }
    const qint64 secondsLeft = QDateTime::currentDateTimeUtc().secsTo(*date);
    const QString text = warningText(secondsLeft);
    if (text != _userNotification->informativeText()) {
        _userNotification->setInformativeText(text);
        if (!centre.deliverNotification(*_userNotification))
            stopCountdown();
    }
    if (secondsLeft <= 0)
        stopCountdown();
}

void TLUserAgentPlugIn::stopCountdown()
{
    if (_countdown)
        _countdown->stop();
}
