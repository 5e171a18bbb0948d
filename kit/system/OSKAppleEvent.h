#pragma once

#include "system/OSKAppleEventRecord.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One command event or reply with typed parameters by four-character keyword, on a raw event record
// that the object owns. Linux has no command-event service and no creator signatures: an event made
// for a signature addresses no process (serial number 0), and OSKAppleEventManager cannot deliver it.
// Events still serve to carry typed values between a plug-in's own parts and through the manager's
// routing.
//
//     OSKAppleEvent event = OSKAppleEvent::appleEventWithEventClass(OSKFourCharCode("TlPg"),
//                                                                   OSKFourCharCode("warn"), 0);
//     event.setLongValue(30, OSKFourCharCode("secs"));
//     event.setString(QStringLiteral("Sleep in 30 s"), OSKFourCharCode("----"));
//     qint64 seconds = event.longValueForKeyword(OSKFourCharCode("secs"));
class OSKAppleEvent
{
public:
    // The serial number that means no process.
    static constexpr quint64 kNoProcess = 0;

    // An empty event (type 'null', no data): a reply to be filled by a sender.
    static OSKAppleEvent appleEvent();
    static OSKAppleEvent appleEventWithCarbonEvent(const OSKAppleEventRecord &record);
    // A new event addressed to the application with the signature: on Linux none, so no process.
    static OSKAppleEvent appleEventWithEventClass(quint32 eventClass, quint32 eventID, quint32 signature);
    // The serial number of the first running application with the signature; Linux applications have
    // no signature, so always kNoProcess.
    static quint64 psnOfProcessWithSignature(quint32 signature);

    const OSKAppleEventRecord &carbonEvent() const { return _carbonEvent; }

    // The event's codes; 0 when they cannot be read.
    quint32 eventClass() const;
    quint32 eventID() const;

    // Typed parameters: a 16-bit 'shor', a 64-bit 'long', a 'TEXT' in UTF-8 and raw 'data'. A write
    // that fails says so on standard error; a read that fails gives 0, an empty text or empty data.
    qint16 shortValueForKeyword(quint32 keyword) const;
    void setShortValue(qint16 value, quint32 keyword);
    qint64 longValueForKeyword(quint32 keyword) const;
    void setLongValue(qint64 value, quint32 keyword);
    QString stringValueForKeyword(quint32 keyword) const;
    void setString(const QString &string, quint32 keyword);
    QByteArray dataValueForKeyword(quint32 keyword) const;
    void setData(const QByteArray &data, quint32 keyword);

private:
    explicit OSKAppleEvent(const OSKAppleEventRecord &record);
    quint32 attribute(quint32 keyword) const;
    // The parameter's bytes as stored, or converted to text; empty when it is missing or unreadable.
    enum class ParamType { AsStored, AsText };
    QByteArray paramBytes(quint32 keyword, ParamType type) const;

    OSKAppleEventRecord _carbonEvent;
};

Q_DECLARE_METATYPE(OSKAppleEvent *)
