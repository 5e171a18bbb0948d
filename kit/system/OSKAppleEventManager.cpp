/*
 * Sends events and routes incoming event records to registered QObject handlers. Observers are
 * kept per event class, then per event ID, both keyed through OSKFileTypeForHFSTypeCode. Dispatch
 * looks up the event's class and ID, then calls each observer's named method through Qt's
 * meta-object system with pointers to the event and its reply. Sending has no process to reach
 * here, so sendAppleEvent logs the failure and returns no reply.
 */
#include "system/OSKAppleEventManager.h"

#include "system/OSKLog.h"

#include <QMetaMethod>

namespace {

// The platform's send-mode bits are kept so that a caller sees the same call on every system.
qint32 sendMode(bool waitForReply)
{
    // With waitForReply true this is kAEWaitReply | kAECanInteract | kAECanSwitchLayer; false
    // swaps the first bit for kAENoReply.
    return (waitForReply ? OSKAppleEventManager::kAEWaitReply : OSKAppleEventManager::kAENoReply) |
           OSKAppleEventManager::kAECanInteract | OSKAppleEventManager::kAECanSwitchLayer;
}

// The error of sending the record: no process can be addressed on this system.
int sendRecord(const OSKAppleEventRecord &record, qint32 /*mode*/, qint32 /*timeoutTicks*/)
{
    // A record that is not an event is refused first, so the two codes tell a malformed record
    // apart from a missing process.
    if (!record.isAppleEvent())
        return OSKAppleEventRecord::errAENotAEDesc;
    return OSKAppleEventRecord::procNotFound;
}

} // namespace

OSKAppleEventManager &OSKAppleEventManager::sharedInstance()
{
    // Allocated once and never deleted, so the reference stays valid until the process exits.
    static OSKAppleEventManager *instance = new OSKAppleEventManager;
    return *instance;
}

std::optional<OSKAppleEvent> OSKAppleEventManager::sendAppleEvent(const OSKAppleEvent &event,
                                                                  qint32 timeoutTicks, bool waitForReply)
{
    // This empty reply is returned only when sending succeeds; nothing here fills it.
    OSKAppleEvent reply = OSKAppleEvent::appleEvent();
    const int error = sendRecord(event.carbonEvent(), sendMode(waitForReply), timeoutTicks);
    if (error == OSKAppleEventRecord::noErr)
        return reply;
    // Logs the converted event ID, the error code, and 1 or 0 for whether a reply was awaited.
    OSKLog("Could not send AppleEvent %@: %d (%d)", OSKFileTypeForHFSTypeCode(event.eventID()), error,
           waitForReply ? 1 : 0);
    return std::nullopt;
}

std::optional<OSKAppleEvent> OSKAppleEventManager::sendAppleEvent(const OSKAppleEvent &event,
                                                                  bool waitForReply)
{
    return sendAppleEvent(event, kAEDefaultTimeout, waitForReply);
}

void OSKAppleEventManager::setObserver(QObject *observer, const char *handler, quint32 eventClass,
                                       quint32 eventID)
{
    // operator[] creates the class and ID entries on first use. An observer already listed gets
    // its handler replaced rather than a second entry, so each observer is called at most once per
    // event.
    QList<Registration> &observers =
        _appleEventClasses[OSKFileTypeForHFSTypeCode(eventClass)][OSKFileTypeForHFSTypeCode(eventID)];
    for (Registration &registration : observers) {
        if (registration.observer == observer) {
            registration.handler = handler;
            return;
        }
    }
    observers.append({observer, handler});
}

// Copies the reply back only when the caller gave a record for it, and reports noErr even when no
// observer handled the event.
int OSKAppleEventManager::dispatchAppleEvent(const OSKAppleEventRecord &eventRecord,
                                             OSKAppleEventRecord *replyRecord)
{
    OSKAppleEvent event = OSKAppleEvent::appleEventWithCarbonEvent(eventRecord);
    OSKAppleEvent reply =
        OSKAppleEvent::appleEventWithCarbonEvent(replyRecord ? *replyRecord : OSKAppleEventRecord());
    dispatchOSKAppleEvent(event, reply);
    if (replyRecord)
        *replyRecord = reply.carbonEvent();
    return OSKAppleEventRecord::noErr;
}

void OSKAppleEventManager::dispatchOSKAppleEvent(OSKAppleEvent &event, OSKAppleEvent &reply)
{
    // constFind, so looking up an unknown class or ID adds no empty entries.
    const auto ids = _appleEventClasses.constFind(OSKFileTypeForHFSTypeCode(event.eventClass()));
    if (ids == _appleEventClasses.constEnd()) {
        OSKLog("No matching IDs");
        return;
    }
    const auto observers = ids->constFind(OSKFileTypeForHFSTypeCode(event.eventID()));
    if (observers == ids->constEnd() || observers->isEmpty()) {
        OSKLog("No matching Observers");
        return;
    }
    // A copy: a handler may register further observers while it runs.
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization)
    const QList<Registration> registrations = *observers;
    for (const Registration &registration : registrations) {
        QObject *observer = registration.observer;
        if (!observer)
            continue;
        // The fixed parameter list is appended and normalized: handler "handleWarn" is looked up
        // as "handleWarn(OSKAppleEvent*,OSKAppleEvent*)"; an observer without that method is
        // skipped without a log.
        const QByteArray signature =
            QMetaObject::normalizedSignature(registration.handler + "(OSKAppleEvent*,OSKAppleEvent*)");
        const int index = observer->metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            continue;
        // A direct call, so the handler runs on this thread before the next observer and may
        // change reply in place; passing the pointers relies on the OSKAppleEvent * metatype the
        // header declares.
        observer->metaObject()->method(index).invoke(
            observer, Qt::DirectConnection, Q_ARG(OSKAppleEvent *, &event), Q_ARG(OSKAppleEvent *, &reply));
    }
}
