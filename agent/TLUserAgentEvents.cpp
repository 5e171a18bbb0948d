#include "TLUserAgentEvents.h"

#include "TLUserAgentWorkers.h"

#include "foundation/OSKBundle.h"
#include "foundation/OSKRunLoop.h"
#include "foundation/TLNotificationNames.h"
#include "plugins/TLPlugInLoader.h"
#include "plugins/TLUserAgentPlugIn.h"
#include "system/OSKLog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

std::shared_ptr<TLUserAgentPlugIn> TLUserAgentEvents::referenceEventWithInfos(const QVariantMap &infos)
{
    const QString path = infos.value(TLNotificationNames::scheduleBundlePathKey).toString();
    const QDateTime date = infos.value(TLNotificationNames::scheduleDateKey).toDateTime();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || !date.isValid())
        return nullptr;

    std::shared_ptr<TLUserAgentPlugIn> object;
    {
        QMutexLocker locker(&_referencedEventsLock);
        for (const std::shared_ptr<TLUserAgentPlugIn> &candidate : _referencedEvents) {
            const OSKBundle *bundle = candidate->bundle();
            if (bundle && bundle->bundlePath() == canonical && candidate->calendarDate() == date)
                return candidate;
        }
        OSKBundle *bundle = OSKBundle::bundleWithPath(canonical);
        object = bundle ? TLPlugInLoader::userAgentPlugIn(bundle) : nullptr;
        if (!object)
            return nullptr;
        object->setBundle(bundle);
        const QVariant parameters = infos.value(TLNotificationNames::scheduleParametersKey);
        object->setParameters(parameters.typeId() == QMetaType::QVariantMap ? parameters.toMap()
                                                                            : QVariantMap());
        object->setCalendarDate(date);
        _referencedEvents.push_back(object);
    }
    // Widgets are made on the main thread only, and outside the lock, which the main thread may want.
    QCoreApplication *application = QCoreApplication::instance();
    if (application &&
        object->bundle()->objectForInfoDictionaryKey(TLUserAgentPlugIn::interfaceFileKey).isValid())
        QMetaObject::invokeMethod(
            application, [object] { object->loadNib(); }, Qt::BlockingQueuedConnection);
    return object;
}

void TLUserAgentEvents::perform(const QVariantMap &infos, Request request)
{
    const bool act = request == Request::act;
    const std::shared_ptr<TLUserAgentPlugIn> object = referenceEventWithInfos(infos);
    if (object) {
        if (act) {
            object->actRequested();
            object->actInUserAgent();
            // Once the action ran, its warning's Cancel could only mislead.
            object->stopAnticipation();
        } else
            object->anticipateBeforeSelfAction();
        // As long as the plug-in keeps timers or sources on this thread, they are served.
        const int limitMs = act ? actRunLimitMs : anticipateRunLimitMs;
        while (!TLUserAgentWorkers::isStopRequested() && OSKRunLoop::runUntil(QDeadlineTimer(limitMs))) {
        }
        // The object outlives this thread: it must not stay bound to a finished one. A worker that
        // outlived the agent's quitting may find no application left.
        if (object->thread() == QThread::currentThread() && QCoreApplication::instance())
            object->moveToThread(QCoreApplication::instance()->thread());
    } else {
        OSKLog(act ? "Schedule introuvable (act): %@" : "Event introuvable (anticipate): %@",
               QVariant(infos));
    }
    if (act)
        OSKLog("Fin du thread Act");
}

void TLUserAgentEvents::stopAll()
{
    std::vector<std::shared_ptr<TLUserAgentPlugIn>> objects;
    {
        QMutexLocker locker(&_referencedEventsLock);
        objects.swap(_referencedEvents);
    }
    // Outside the lock: a plug-in's stop may wait for the main thread's services, and a worker that
    // waits for the lock must not wait for it in turn.
    for (const std::shared_ptr<TLUserAgentPlugIn> &object : objects)
        object->stopAnticipation();
    for (const std::shared_ptr<TLUserAgentPlugIn> &object : objects)
        object->stopAction();
}
