/*
 * Keeps an event's attributes and parameters in one flat byte array, and edits it by decoding the
 * whole array into items, changing that list and encoding it again. put() and get() both begin
 * with parse(), so every read or write sees the current bytes and stops with errAECorruptData on a
 * malformed array; the public accessors only choose the section. createAppleEvent() builds an
 * event by putting its five attributes one after another, taking return ids from a counter shared
 * by the whole process.
 */
#include "system/OSKAppleEventRecord.h"

#include <QAtomicInteger>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Each item of an event's data handle: a section byte (1 attribute, 2 parameter), then keyword, type and
// byte count as big-endian 32-bit values, then the bytes.
constexpr qsizetype itemHeaderSize = 1 + 4 + 4 + 4;
constexpr char attributeSection = 1;
constexpr char parameterSection = 2;

// Header words are big-endian whatever the machine, while the item bytes after them are copied
// exactly as given.
quint32 readWord(const char *bytes)
{
    return qFromBigEndian<quint32>(bytes);
}

void appendWord(QByteArray &data, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    data.append(bytes, 4);
}

qint16 nextReturnID()
{
    static QAtomicInteger<quint16> counter(0);
    // Never -1 (ask for one) nor 0.
    quint16 id = 0;
    // The 16-bit counter wraps: from 0xFFFE the call yields 0xFFFF and is skipped, the next wraps
    // to 0 and is skipped too, and the one after gives 1.
    do
        id = counter.fetchAndAddRelaxed(1) + 1;
    while (id == 0 || id == 0xFFFF);
    return qint16(id);
}

} // namespace

QString OSKFileTypeForHFSTypeCode(quint32 code)
{
    QString text(QLatin1Char('\''));
    // High byte first, so OSKFourCharCode("TEXT") prints as 'TEXT'; each byte becomes one Latin-1
    // character.
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar::fromLatin1(char((code >> shift) & 0xFF)));
    return text + QLatin1Char('\'');
}

OSKAppleEventRecord::OSKAppleEventRecord(quint32 descriptorType, const QByteArray &data)
    : _descriptorType(descriptorType)
    , _data(data)
{}

OSKAppleEventRecord OSKAppleEventRecord::descriptor(quint32 type, const QByteArray &bytes)
{
    return {type, bytes};
}

OSKAppleEventRecord OSKAppleEventRecord::createAppleEvent(quint32 eventClass, quint32 eventID,
                                                          const OSKAppleEventRecord &target, qint16 returnID,
                                                          qint32 transactionID)
{
    OSKAppleEventRecord event(typeAppleEvent, {});
    // The stored id is the generated one, and nextReturnID() never gives 0xFFFF, so reading
    // keyReturnIDAttr back never yields kAutoGenerateReturnID.
    if (returnID == kAutoGenerateReturnID)
        returnID = nextReturnID();
    // Each value is copied as its raw bytes in the machine's order, and the target's own
    // descriptor type becomes the address attribute's type.
    event.putAttributePtr(keyEventClassAttr, typeType, &eventClass, sizeof eventClass);
    event.putAttributePtr(keyEventIDAttr, typeType, &eventID, sizeof eventID);
    event.putAttributePtr(keyAddressAttr, target.descriptorType(), target.data().constData(),
                          target.data().size());
    event.putAttributePtr(keyReturnIDAttr, typeSInt16, &returnID, sizeof returnID);
    event.putAttributePtr(keyTransactionIDAttr, typeLong, &transactionID, sizeof transactionID);
    return event;
}

bool OSKAppleEventRecord::parse(QList<Item> *items) const
{
    const char *bytes = _data.constData();
    const qsizetype size = _data.size();
    qsizetype offset = 0;
    while (offset < size) {
        // Fewer than 13 bytes left cannot hold a header, so a truncated tail makes the whole array
        // corrupt rather than being dropped.
        if (size - offset < itemHeaderSize)
            return false;
        const char section = bytes[offset];
        if (section != attributeSection && section != parameterSection)
            return false;
        Item item;
        item.attribute = section == attributeSection;
        item.keyword = readWord(bytes + offset + 1);
        item.type = readWord(bytes + offset + 5);
        const quint32 length = readWord(bytes + offset + 9);
        offset += itemHeaderSize;
        // Compared as 64-bit so a count near 4 GiB cannot wrap. For example, 20 bytes whose header
        // claims 10 leave only 7 after the header, so parsing fails.
        if (length > quint64(size - offset))
            return false;
        item.bytes = QByteArray(bytes + offset, qsizetype(length));
        offset += qsizetype(length);
        items->append(item);
    }
    return true;
}

void OSKAppleEventRecord::store(const QList<Item> &items)
{
    QByteArray data;
    for (const Item &item : items) {
        data.append(item.attribute ? attributeSection : parameterSection);
        appendWord(data, item.keyword);
        appendWord(data, item.type);
        appendWord(data, quint32(item.bytes.size()));
        data.append(item.bytes);
    }
    _data = data;
}

int OSKAppleEventRecord::put(bool attribute, quint32 keyword, quint32 type, const void *bytes, qsizetype size)
{
    if (!isAppleEvent())
        return errAENotAEDesc;
    // A positive size needs a pointer, and sizes beyond 0x7FFFFFFF are refused before they reach
    // the 32-bit count.
    if (size < 0 || (size > 0 && !bytes) || size > 0x7FFFFFFF)
        return errAECorruptData;
    QList<Item> items;
    // An array that does not parse is left untouched rather than overwritten.
    if (!parse(&items))
        return errAECorruptData;
    Item item{attribute, keyword, type, QByteArray(static_cast<const char *>(bytes), size)};
    // An attribute and a parameter may share a keyword; only an item with the same section and
    // keyword is replaced, and it keeps its place in the list.
    const auto same = std::find_if(items.begin(), items.end(), [&](const Item &existing) {
        return existing.attribute == attribute && existing.keyword == keyword;
    });
    if (same != items.end())
        *same = item;
    else
        items.append(item);
    store(items);
    return noErr;
}

int OSKAppleEventRecord::get(bool attribute, quint32 keyword, quint32 desiredType, quint32 *actualType,
                             void *buffer, qsizetype maxSize, qsizetype *actualSize) const
{
    if (!isAppleEvent())
        return errAENotAEDesc;
    QList<Item> items;
    if (!parse(&items))
        return errAECorruptData;
    const auto found = std::find_if(items.begin(), items.end(), [&](const Item &item) {
        return item.attribute == attribute && item.keyword == keyword;
    });
    if (found == items.end())
        return errAEDescNotFound;
    // No coercion is done: the stored type must equal the desired one exactly unless typeWildCard
    // is asked for.
    if (desiredType != typeWildCard && desiredType != found->type)
        return errAECoercionFail;
    if (actualType)
        *actualType = found->type;
    // The full size is reported even when fewer bytes fit, so a caller can compare it with maxSize
    // to detect a truncated copy.
    if (actualSize)
        *actualSize = found->bytes.size();
    // A null buffer or a zero maxSize only reports the type and size, which sizeOfParam relies on.
    if (buffer && maxSize > 0)
        std::memcpy(buffer, found->bytes.constData(), size_t(std::min(maxSize, found->bytes.size())));
    return noErr;
}

int OSKAppleEventRecord::putParamPtr(quint32 keyword, quint32 type, const void *bytes, qsizetype size)
{
    return put(false, keyword, type, bytes, size);
}

int OSKAppleEventRecord::putAttributePtr(quint32 keyword, quint32 type, const void *bytes, qsizetype size)
{
    return put(true, keyword, type, bytes, size);
}

int OSKAppleEventRecord::sizeOfParam(quint32 keyword, quint32 *type, qsizetype *size) const
{
    return get(false, keyword, typeWildCard, type, nullptr, 0, size);
}

int OSKAppleEventRecord::getParamPtr(quint32 keyword, quint32 desiredType, quint32 *actualType, void *buffer,
                                     qsizetype maxSize, qsizetype *actualSize) const
{
    return get(false, keyword, desiredType, actualType, buffer, maxSize, actualSize);
}

int OSKAppleEventRecord::getAttributePtr(quint32 keyword, quint32 desiredType, quint32 *actualType,
                                         void *buffer, qsizetype maxSize, qsizetype *actualSize) const
{
    return get(true, keyword, desiredType, actualType, buffer, maxSize, actualSize);
}
