#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// The wire format of remote calls. Each message travels as one frame, a 4-byte big-endian length and
// then a binary property list: a request {"Id", "Target", "Operation", "Arguments"[, "Interactive"]} or
// a reply {"Id", "Result"} / {"Id", "Error"}. The decoder holds at most one frame, so a peer cannot make it
// buffer more.
class OSKFrameCodec
{
public:
    static constexpr qint64 headerLength = 4;
    static constexpr qint64 maximumPayloadLength = qint64(1024) * 1024;
    // The dictionary that stands for an OSKRemoteReference result on the wire.
    static inline const QString referenceKey = QStringLiteral("$reference");

    struct Request
    {
        qint64 id = 0;
        QString target;
        QString operation;
        QVariantList arguments;
        // The caller has a person at hand who may be asked to authenticate for this request.
        bool interactive = false;
    };

    // A reply without an id answers a frame that could not be read as a request. A reply with neither
    // result nor error answers an operation that gave no value.
    struct Reply
    {
        std::optional<qint64> id;
        QVariant result;
        std::optional<QString> error;
    };

    enum class Status { Incomplete, Complete, Oversized, Malformed };

    // How many bytes the current frame still lacks (header first, then payload).
    qint64 bytesWanted() const;
    // Takes as many bytes as the current frame lacks and says how many it took; none once failed.
    qsizetype append(QByteArrayView bytes);
    // Complete hands over the frame's property list and readies the next frame. Oversized (the header
    // announces more than maximumPayloadLength) and Malformed (not a binary property list) are final.
    Status takeFrame(QVariant *message);
    bool hasFailed() const { return _failed; }
    // The memory that the decoder holds for the frame it is reading.
    qsizetype heldBytes() const { return _buffer.capacity(); }

    // The frame of a message; empty when the message cannot be encoded or exceeds the maximum.
    static QByteArray frame(const QVariant &message);
    static QByteArray requestFrame(const Request &request);
    static QByteArray replyFrame(const Reply &reply);
    // The request or reply that a decoded message holds, or nothing when it is not one.
    static std::optional<Request> requestFromMessage(const QVariant &message);
    static std::optional<Reply> replyFromMessage(const QVariant &message);

private:
    QByteArray _buffer;
    qint64 _payloadLength = -1;
    bool _failed = false;
};
