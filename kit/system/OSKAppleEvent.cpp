/*
 * Wraps one event record and reads or writes its attributes and typed parameters through the
 * record's get and put calls. Reads never fail outward: any error gives zero or empty. Writes only
 * log their error code. Events made for a signature get a target descriptor built from
 * psnOfProcessWithSignature, which here names no process.
 */
#include "system/OSKAppleEvent.h"

#include <QtDebug>

#include <algorithm>

OSKAppleEvent::OSKAppleEvent(const OSKAppleEventRecord &record)
    : _carbonEvent(record)
{}

OSKAppleEvent OSKAppleEvent::appleEvent()
{
    return OSKAppleEvent(OSKAppleEventRecord());
}

OSKAppleEvent OSKAppleEvent::appleEventWithCarbonEvent(const OSKAppleEventRecord &record)
{
    return OSKAppleEvent(record);
}

// The target descriptor holds the raw bytes of the 64-bit serial number in host byte order; the
// return and transaction IDs are left for the record to generate.
OSKAppleEvent OSKAppleEvent::appleEventWithEventClass(quint32 eventClass, quint32 eventID, quint32 signature)
{
    const quint64 psn = psnOfProcessWithSignature(signature);
    const OSKAppleEventRecord target =
        OSKAppleEventRecord::descriptor(OSKAppleEventRecord::typeProcessSerialNumber,
                                        QByteArray(reinterpret_cast<const char *>(&psn), sizeof psn));
    return OSKAppleEvent(OSKAppleEventRecord::createAppleEvent(eventClass, eventID, target,
                                                               OSKAppleEventRecord::kAutoGenerateReturnID,
                                                               OSKAppleEventRecord::kAnyTransactionID));
}

// The signature parameter is unnamed, so no lookup takes place.
quint64 OSKAppleEvent::psnOfProcessWithSignature(quint32)
{
    return kNoProcess;
}

quint32 OSKAppleEvent::attribute(quint32 keyword) const
{
    // Read as typeType into a 4-byte buffer; eventClass and eventID both come through here, so
    // either reads 0 on any error.
    quint32 value = 0;
    if (_carbonEvent.getAttributePtr(keyword, OSKAppleEventRecord::typeType, nullptr, &value, sizeof value,
                                     nullptr) != OSKAppleEventRecord::noErr)
        return 0;
    return value;
}

quint32 OSKAppleEvent::eventClass() const
{
    return attribute(OSKAppleEventRecord::keyEventClassAttr);
}

quint32 OSKAppleEvent::eventID() const
{
    return attribute(OSKAppleEventRecord::keyEventIDAttr);
}

qint16 OSKAppleEvent::shortValueForKeyword(quint32 keyword) const
{
    qint16 value = 0;
    // The buffer's size fixes the width asked for: 2 bytes here, 8 in longValueForKeyword.
    if (_carbonEvent.getParamPtr(keyword, OSKAppleEventRecord::typeSInt16, nullptr, &value, sizeof value,
                                 nullptr) != OSKAppleEventRecord::noErr)
        return 0;
    return value;
}

void OSKAppleEvent::setShortValue(qint16 value, quint32 keyword)
{
    const int error =
        _carbonEvent.putParamPtr(keyword, OSKAppleEventRecord::typeSInt16, &value, sizeof value);
    // The error is only logged; the caller gets no failure result, so a lost write shows up later
    // as a read of 0 or empty.
    if (error != OSKAppleEventRecord::noErr)
        qWarning("AEPutParamPtr (setShortValue:forKeyword:): %d", error);
}

qint64 OSKAppleEvent::longValueForKeyword(quint32 keyword) const
{
    qint64 value = 0;
    if (_carbonEvent.getParamPtr(keyword, OSKAppleEventRecord::typeLong, nullptr, &value, sizeof value,
                                 nullptr) != OSKAppleEventRecord::noErr)
        return 0;
    return value;
}

void OSKAppleEvent::setLongValue(qint64 value, quint32 keyword)
{
    const int error = _carbonEvent.putParamPtr(keyword, OSKAppleEventRecord::typeLong, &value, sizeof value);
    if (error != OSKAppleEventRecord::noErr)
        qWarning("AEPutParamPtr (setLongValue:forKeyword:): %d", error);
}

// Sizes the buffer from the stored parameter, then fetches it either in its stored type or
// converted to typeText, depending on type.
QByteArray OSKAppleEvent::paramBytes(quint32 keyword, ParamType type) const
{
    quint32 storedType = 0;
    qsizetype size = 0;
    if (_carbonEvent.sizeOfParam(keyword, &storedType, &size) != OSKAppleEventRecord::noErr)
        return {};
    QByteArray bytes(size, '\0');
    qsizetype fetched = 0;
    const quint32 wanted = type == ParamType::AsText ? OSKAppleEventRecord::typeText : storedType;
    if (_carbonEvent.getParamPtr(keyword, wanted, nullptr, bytes.data(), size, &fetched) !=
        OSKAppleEventRecord::noErr)
        return {};
    // Keeps the smaller of the buffer size and the fetched count: stored 10 bytes and fetched 6
    // keeps 6, while a conversion that reports more than 10 is cut to the 10 the buffer holds.
    bytes.truncate(std::min(size, fetched));
    return bytes;
}

QString OSKAppleEvent::stringValueForKeyword(quint32 keyword) const
{
    // Decodes as UTF-8, the encoding setString writes.
    return QString::fromUtf8(paramBytes(keyword, ParamType::AsText));
}

// UTF-8 rather than a legacy single-byte set, so that any text reads back as it was written.
void OSKAppleEvent::setString(const QString &string, quint32 keyword)
{
    const QByteArray bytes = string.toUtf8();
    // bytes.size() excludes QByteArray's terminating zero, so no terminator is stored.
    const int error =
        _carbonEvent.putParamPtr(keyword, OSKAppleEventRecord::typeText, bytes.constData(), bytes.size());
    if (error != OSKAppleEventRecord::noErr)
        qWarning("AEPutParamPtr (setString:forKeyword:): %d", error);
}

QByteArray OSKAppleEvent::dataValueForKeyword(quint32 keyword) const
{
    // Fetched in the type it was stored with, so the bytes come back unconverted whatever setter
    // wrote them.
    return paramBytes(keyword, ParamType::AsStored);
}

void OSKAppleEvent::setData(const QByteArray &data, quint32 keyword)
{
    // Stored as typeData whatever the bytes contain.
    const int error =
        _carbonEvent.putParamPtr(keyword, OSKAppleEventRecord::typeData, data.constData(), data.size());
    if (error != OSKAppleEventRecord::noErr)
        qWarning("AEPutParamPtr (setData:forKeyword:): %d", error);
}
