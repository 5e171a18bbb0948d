#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// Four-character codes: four letters read as one big-endian 32-bit value ('TEXT', 'evcl', ...).
constexpr quint32 OSKFourCharCode(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16 | quint32(quint8(code[2])) << 8 |
           quint32(quint8(code[3]));
}
// The code as text in single quotes ("'TEXT'"), as codes are named in messages and registry keys.
QString OSKFileTypeForHFSTypeCode(quint32 code);

// A raw event record: a descriptor type and a data handle. An event (type 'aevt') holds its attributes
// (class, id, target address, return and transaction ids) and its parameters, each one a keyword, a
// type and that many bytes, so a reader gets exactly the bytes a parameter has and never its
// neighbour's. Records may come from elsewhere: a data handle that does not parse is reported as
// corrupt, never read past its end. Values are stored in the machine's byte order.
class OSKAppleEventRecord
{
public:
    static constexpr quint32 typeNull = OSKFourCharCode("null");
    static constexpr quint32 typeAppleEvent = OSKFourCharCode("aevt");
    static constexpr quint32 typeProcessSerialNumber = OSKFourCharCode("psn ");
    static constexpr quint32 typeType = OSKFourCharCode("type");
    static constexpr quint32 typeSInt16 = OSKFourCharCode("shor");
    static constexpr quint32 typeLong = OSKFourCharCode("long");
    static constexpr quint32 typeText = OSKFourCharCode("TEXT");
    static constexpr quint32 typeData = OSKFourCharCode("data");
    static constexpr quint32 typeWildCard = OSKFourCharCode("****");
    static constexpr quint32 keyEventClassAttr = OSKFourCharCode("evcl");
    static constexpr quint32 keyEventIDAttr = OSKFourCharCode("evid");
    static constexpr quint32 keyAddressAttr = OSKFourCharCode("addr");
    static constexpr quint32 keyReturnIDAttr = OSKFourCharCode("rtid");
    static constexpr quint32 keyTransactionIDAttr = OSKFourCharCode("tran");

    // The error numbers of the event services.
    enum Error : int {
        noErr = 0,
        procNotFound = -600,
        errAECoercionFail = -1700,
        errAEDescNotFound = -1701,
        errAECorruptData = -1702,
        errAENotAEDesc = -1704,
    };
    static constexpr qint16 kAutoGenerateReturnID = -1;
    static constexpr qint32 kAnyTransactionID = 0;

    OSKAppleEventRecord() = default;
    OSKAppleEventRecord(quint32 descriptorType, const QByteArray &data);

    // A plain descriptor, such as a target address.
    static OSKAppleEventRecord descriptor(quint32 type, const QByteArray &bytes);
    // A new event for the target; a return id of -1 is replaced by a fresh one.
    static OSKAppleEventRecord createAppleEvent(quint32 eventClass, quint32 eventID,
                                                const OSKAppleEventRecord &target, qint16 returnID,
                                                qint32 transactionID);

    quint32 descriptorType() const { return _descriptorType; }
    const QByteArray &data() const { return _data; }
    bool hasData() const { return !_data.isEmpty(); }
    bool isAppleEvent() const { return _descriptorType == typeAppleEvent; }

    int putParamPtr(quint32 keyword, quint32 type, const void *bytes, qsizetype size);
    int putAttributePtr(quint32 keyword, quint32 type, const void *bytes, qsizetype size);
    // The type and byte count of a parameter.
    int sizeOfParam(quint32 keyword, quint32 *type, qsizetype *size) const;
    // Copies at most maxSize bytes of the parameter into the buffer when it is of the desired type (or
    // the wild card); actualSize is the parameter's full size.
    int getParamPtr(quint32 keyword, quint32 desiredType, quint32 *actualType, void *buffer,
                    qsizetype maxSize, qsizetype *actualSize) const;
    int getAttributePtr(quint32 keyword, quint32 desiredType, quint32 *actualType, void *buffer,
                        qsizetype maxSize, qsizetype *actualSize) const;

private:
    struct Item
    {
        bool attribute = false;
        quint32 keyword = 0;
        quint32 type = 0;
        QByteArray bytes;
    };

    bool parse(QList<Item> *items) const;
    void store(const QList<Item> &items);
    int put(bool attribute, quint32 keyword, quint32 type, const void *bytes, qsizetype size);
    int get(bool attribute, quint32 keyword, quint32 desiredType, quint32 *actualType, void *buffer,
            qsizetype maxSize, qsizetype *actualSize) const;

    quint32 _descriptorType = typeNull;
    QByteArray _data;
};
