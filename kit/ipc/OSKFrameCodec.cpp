/*
 * Reads frames incrementally and builds or reads the request and reply dictionaries that travel in
 * them. A decoder first collects the four header bytes while _payloadLength is -1, then collects
 * exactly the announced payload, and takeFrame() parses it and resets for the next frame. Once
 * _failed is set, append() takes nothing and takeFrame() keeps reporting the same final status.
 * The static members need no decoder state.
 */
#include "ipc/OSKFrameCodec.h"

#include "foundation/OSKPropertyList.h"
#include "ipc/OSKRemoteReference.h"

#include <QVariantMap>
#include <QtEndian>

#include <utility>

namespace {

const QString idKey = QStringLiteral("Id");
const QString targetKey = QStringLiteral("Target");
const QString operationKey = QStringLiteral("Operation");
const QString argumentsKey = QStringLiteral("Arguments");
const QString interactiveKey = QStringLiteral("Interactive");
const QString resultKey = QStringLiteral("Result");
const QString errorKey = QStringLiteral("Error");

// Only the binary form travels: the text form would let a peer feed us an XML parser for nothing.
constexpr QByteArrayView binaryMagic("bplist00");

// Only a 64-bit integer counts as an id: an id of any other type, such as a double or a string, is
// refused.
bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::LongLong;
}

bool isString(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

} // namespace

qint64 OSKFrameCodec::bytesWanted() const
{
    if (_failed)
        return 0;
    // While reading the header, what is still missing of its four bytes: after 3 header bytes this
    // is 1.
    if (_payloadLength < 0)
        return headerLength - _buffer.size();
    return _payloadLength - _buffer.size();
}

qsizetype OSKFrameCodec::append(QByteArrayView bytes)
{
    qsizetype taken = 0;
    while (taken < bytes.size() && !_failed) {
        // Zero when the frame is already whole, so bytes past a frame's end stay with the caller.
        const qsizetype count = qsizetype(qMin<qint64>(bytesWanted(), bytes.size() - taken));
        if (count == 0)
            break; // a complete frame waits for takeFrame
        _buffer.append(bytes.sliced(taken, count));
        taken += count;
        if (_payloadLength < 0 && _buffer.size() == headerLength) {
            // Clearing makes the payload start at offset zero, so that _buffer.size() counts
            // payload bytes only. Header bytes 00 00 01 00 announce 256 payload bytes.
            _payloadLength = qFromBigEndian<quint32>(_buffer.constData());
            _buffer.clear();
            // No room is set aside for the announced length: a peer that announces a large frame and
            // sends nothing more would otherwise cost us that much for nothing. The buffer grows with
            // what arrives.
            if (_payloadLength > maximumPayloadLength)
                _failed = true;
        }
    }
    return taken;
}

OSKFrameCodec::Status OSKFrameCodec::takeFrame(QVariant *message)
{
    if (_failed)
        return _payloadLength > maximumPayloadLength ? Status::Oversized : Status::Malformed;
    if (_payloadLength < 0 || _buffer.size() < _payloadLength)
        return Status::Incomplete;
    // Leaves the buffer empty, so no memory stays held between frames. A zero-length payload lands
    // here at once and fails the magic check below as Malformed.
    const QByteArray payload = std::exchange(_buffer, {});
    _payloadLength = -1;
    std::optional<QVariant> value;
    if (payload.startsWith(binaryMagic))
        value = OSKPropertyList::fromData(payload);
    if (!value) {
        _failed = true;
        return Status::Malformed;
    }
    // A null message parses and discards the frame.
    if (message)
        *message = *value;
    return Status::Complete;
}

QByteArray OSKFrameCodec::frame(const QVariant &message)
{
    const QByteArray payload = OSKPropertyList::toData(message, OSKPropertyList::Format::Binary);
    // An empty payload is how an encoding failure shows.
    if (payload.isEmpty() || payload.size() > maximumPayloadLength)
        return {};
    QByteArray out(headerLength, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

QByteArray OSKFrameCodec::requestFrame(const Request &request)
{
    QVariantMap message{{idKey, request.id},
                        {targetKey, request.target},
                        {operationKey, request.operation},
                        {argumentsKey, request.arguments}};
    // Left out when false, so that the requests of every other caller read as they always did.
    if (request.interactive)
        message.insert(interactiveKey, true);
    return frame(message);
}

QByteArray OSKFrameCodec::replyFrame(const Reply &reply)
{
    QVariantMap message;
    if (reply.id)
        message.insert(idKey, *reply.id);
    if (reply.error) {
        message.insert(errorKey, *reply.error);
    } else if (reply.result.metaType() == QMetaType::fromType<OSKRemoteReference>()) {
        message.insert(resultKey,
                       QVariantMap{{referenceKey, reply.result.value<OSKRemoteReference>().target}});
    } else if (reply.result.isValid()) {
        message.insert(resultKey, reply.result);
    }
    return frame(message);
}

std::optional<OSKFrameCodec::Request> OSKFrameCodec::requestFromMessage(const QVariant &message)
{
    if (message.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = message.toMap();
    const QVariant id = map.value(idKey);
    const QVariant target = map.value(targetKey);
    const QVariant operation = map.value(operationKey);
    const QVariant arguments = map.value(argumentsKey);
    // An empty operation is refused, while an empty target string passes and is left to the lookup
    // of the served objects.
    if (!isInteger(id) || !isString(target) || !isString(operation) || operation.toString().isEmpty() ||
        arguments.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    // Anything but a true boolean asks for no interaction: a person is asked only where one said so.
    const QVariant interactive = map.value(interactiveKey);
    return Request{id.toLongLong(), target.toString(), operation.toString(), arguments.toList(),
                   interactive.typeId() == QMetaType::Bool && interactive.toBool()};
}

std::optional<OSKFrameCodec::Reply> OSKFrameCodec::replyFromMessage(const QVariant &message)
{
    if (message.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = message.toMap();
    Reply reply;
    if (map.contains(idKey)) {
        if (!isInteger(map.value(idKey)))
            return std::nullopt;
        reply.id = map.value(idKey).toLongLong();
    }
    const bool hasResult = map.contains(resultKey);
    if (map.contains(errorKey)) {
        // A reply carrying both an error and a result is refused as ambiguous.
        if (hasResult || !isString(map.value(errorKey)))
            return std::nullopt;
        reply.error = map.value(errorKey).toString();
    } else if (!reply.id) {
        return std::nullopt; // only an error may answer a request that had no readable id
    }
    // Reaching here with a result means an id was present, since a result without an error needs
    // one.
    if (hasResult) {
        reply.result = map.value(resultKey);
        if (reply.result.typeId() == QMetaType::QVariantMap) {
            const QVariantMap asMap = reply.result.toMap();
            if (asMap.size() == 1 && isString(asMap.value(referenceKey)))
                reply.result = QVariant::fromValue(OSKRemoteReference{asMap.value(referenceKey).toString()});
        }
    }
    return reply;
}
