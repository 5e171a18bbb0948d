#pragma once

#include "system/OSKAppleEvent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

// Sends command events and routes received ones to observers by event class and id. Linux has no
// command-event service: nothing arrives from other processes, and sending fails, logging
// "Could not send AppleEvent 'id': -600 (flag)" and giving no reply, since no event can be addressed
// to a process here. Routing works for events handed to dispatchAppleEvent() from within the process.
//
// An observer is a QObject whose handler is an invokable method (a slot or Q_INVOKABLE) taking the
// event and the reply; an observer without that method is skipped. Observers are not owned, and one
// destroyed since it registered is skipped too. Registration and dispatch belong to the main thread.
//
//     class Opener : public QObject {
//         Q_OBJECT
//     public Q_SLOTS:
//         void openDocuments(OSKAppleEvent *event, OSKAppleEvent *reply);
//     };
//     OSKAppleEventManager::sharedInstance().setObserver(&opener, "openDocuments",
//         OSKFourCharCode("aevt"), OSKFourCharCode("odoc"));
class OSKAppleEventManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qint32 kAEDefaultTimeout = -1;
    // Send modes: wait for a reply or expect none, each allowing interaction and a layer switch.
    static constexpr qint32 kAEWaitReply = 0x03;
    static constexpr qint32 kAENoReply = 0x01;
    static constexpr qint32 kAECanInteract = 0x20;
    static constexpr qint32 kAECanSwitchLayer = 0x40;

    static OSKAppleEventManager &sharedInstance();

    // The reply (empty when none was awaited), or nothing when the event could not be sent.
    std::optional<OSKAppleEvent> sendAppleEvent(const OSKAppleEvent &event, qint32 timeoutTicks,
                                                bool waitForReply);
    std::optional<OSKAppleEvent> sendAppleEvent(const OSKAppleEvent &event, bool waitForReply);

    // Registers the observer's handler (its method name) for the pair; registering again replaces it.
    void setObserver(QObject *observer, const char *handler, quint32 eventClass, quint32 eventID);

    // The entry point for a received event and its reply record; 0, or the error that stopped it.
    int dispatchAppleEvent(const OSKAppleEventRecord &event, OSKAppleEventRecord *reply);
    // Routes the event to every observer of its class and id, logging "No matching IDs" when the class
    // has none and "No matching Observers" when the id has none.
    void dispatchOSKAppleEvent(OSKAppleEvent &event, OSKAppleEvent &reply);

private:
    OSKAppleEventManager() = default;

    struct Registration
    {
        QPointer<QObject> observer;
        QByteArray handler;
    };
    // Class code as text, then id code as text, then the observers of that pair.
    QHash<QString, QHash<QString, QList<Registration>>> _appleEventClasses;
};
