/*
 * Checks the codec for length-prefixed frames, where each frame is a 4-byte big-endian payload
 * length followed by a binary property list. The helpers build headers and frames by hand, so the
 * tests can feed the decoder bytes that the encoder would never write. decodeByteByByte drives one
 * codec in the order it needs: append, then takeFrame. It keeps every Complete message and stops
 * at the first failing status. The tests cover typed requests and replies, where one frame ends,
 * the payload limit on both sides, payloads that are not binary lists, and the shape checks that
 * turn decoded messages back into Request and Reply.
 */
#include "ipc/OSKFrameCodec.h"
#include "foundation/OSKPropertyList.h"
#include "ipc/OSKRemoteReference.h"

#include <QDateTime>
#include <QVariantMap>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

using Status = OSKFrameCodec::Status;

// Builds the 4-byte length prefix on its own; for example, a length of 5 gives the bytes 00 00 00
// 05.
QByteArray header(quint32 length)
{
    // Leaving the bytes uninitialized is harmless, because qToBigEndian writes all four of them
    // next.
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(length, out.data());
    return out;
}

QByteArray framed(const QByteArray &payload)
{
    // Frames any bytes with their own size, so the decoder reads exactly this payload, whether or
    // not it is a valid list.
    return header(quint32(payload.size())) + payload;
}

QByteArray binary(const QVariant &value)
{
    // Uses the same binary encoding that the codec puts in frames, so its size can be compared
    // with the payload limit.
    return OSKPropertyList::toData(value, OSKPropertyList::Format::Binary);
}

// Feeds the bytes one at a time, as the slowest stream would deliver them, and collects the frames.
Status decodeByteByByte(const QByteArray &bytes, QVariantList *frames)
{
    // A fresh codec for each call, so one payload's failure or leftover bytes cannot affect the
    // next payload in a loop.
    OSKFrameCodec codec;
    // Starting at Incomplete means that an empty input reports Incomplete.
    Status status = Status::Incomplete;
    for (char byte : bytes) {
        // While decoding is still going, a single byte never exceeds what the current frame needs,
        // so every append must take it.
        EXPECT_EQ(codec.append(QByteArrayView(&byte, 1)), 1);
        QVariant message;
        // Asking after every byte checks that no frame is reported before its last byte has
        // arrived.
        status = codec.takeFrame(&message);
        if (status == Status::Complete)
            frames->append(message);
        else if (status != Status::Incomplete)
            return status;
    }
    // Gives Complete when the stream ends exactly at the end of a frame, and Incomplete when it
    // stops part-way through one.
    return status;
}

} // namespace

// Three frames back to back are fed one byte at a time, so a cut falls at every possible offset,
// including inside each header.
TEST(OSKFrameCodecTest, RequestsAndRepliesSurviveAStreamCutAnywhere)
{
    // The nested map and the negative integer check that both kinds of argument come back
    // unchanged.
    const OSKFrameCodec::Request request{
        7,
        QStringLiteral("root"),
        QStringLiteral("postNotification:"),
        {QVariantMap{{QStringLiteral("Name"), QStringLiteral("X")}}, qint64(-3)}};
    // One reply carries a reference as its result; the other, for id 8, has no result and only an
    // error text.
    const QByteArray stream =
        OSKFrameCodec::requestFrame(request) +
        OSKFrameCodec::replyFrame(
            {7, QVariant::fromValue(OSKRemoteReference{QStringLiteral("center")}), std::nullopt}) +
        OSKFrameCodec::replyFrame({8, {}, QStringLiteral("unknown operation")});
    QVariantList frames;
    // The returned status is not checked here; the frame count below shows that all three frames
    // decoded.
    decodeByteByByte(stream, &frames);
    ASSERT_EQ(frames.size(), 3);

    // requestFromMessage turns the generic decoded message back into a typed Request, checking its
    // shape as it does so.
    const std::optional<OSKFrameCodec::Request> decoded = OSKFrameCodec::requestFromMessage(frames.at(0));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->id, 7);
    EXPECT_EQ(decoded->target, request.target);
    EXPECT_EQ(decoded->operation, request.operation);
    EXPECT_EQ(decoded->arguments, request.arguments);

    const std::optional<OSKFrameCodec::Reply> reference = OSKFrameCodec::replyFromMessage(frames.at(1));
    ASSERT_TRUE(reference);
    EXPECT_EQ(reference->id, 7);
    EXPECT_FALSE(reference->error);
    // The dictionary on the wire is turned back into an OSKRemoteReference when the reply is read.
    EXPECT_EQ(reference->result.value<OSKRemoteReference>(), OSKRemoteReference{QStringLiteral("center")});
    // On the wire the reference is a plain dictionary.
    EXPECT_EQ(frames.at(1).toMap().value(QStringLiteral("Result")),
              QVariant(QVariantMap{{OSKFrameCodec::referenceKey, QStringLiteral("center")}}));

    const std::optional<OSKFrameCodec::Reply> error = OSKFrameCodec::replyFromMessage(frames.at(2));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->error, QStringLiteral("unknown operation"));
}

// The decoder takes bytes only up to the end of the current frame, so the caller keeps the rest
// and offers it again.
TEST(OSKFrameCodecTest, TakesNoMoreThanTheCurrentFrame)
{
    const QByteArray first = OSKFrameCodec::frame(QVariantList{qint64(1)});
    const QByteArray second = OSKFrameCodec::frame(QStringLiteral("two"));
    const QByteArray both = first + second;
    OSKFrameCodec codec;
    // Both frames are offered, but only the first frame's length prefix and payload are taken.
    ASSERT_EQ(codec.append(both), first.size());
    QVariant message;
    ASSERT_EQ(codec.takeFrame(&message), Status::Complete);
    EXPECT_EQ(message, QVariant(QVariantList{qint64(1)}));
    // The caller resubmits exactly the bytes after the point where the codec stopped.
    ASSERT_EQ(codec.append(QByteArrayView(both).sliced(first.size())), second.size());
    ASSERT_EQ(codec.takeFrame(&message), Status::Complete);
    EXPECT_EQ(message, QVariant(QStringLiteral("two")));
    // With both frames taken and nothing held, another take reports Incomplete rather than
    // repeating a frame.
    EXPECT_EQ(codec.takeFrame(&message), Status::Incomplete);
}

TEST(OSKFrameCodecTest, RefusesAnOversizedFrameFromItsHeaderAlone)
{
    OSKFrameCodec codec;
    // The length is one past the limit, and the 100 bytes after it should never be read.
    const QByteArray bytes = header(quint32(OSKFrameCodec::maximumPayloadLength + 1)) + QByteArray(100, 'x');
    // Only the four header bytes are taken, so the refusal is decided before any payload arrives.
    EXPECT_EQ(codec.append(bytes), 4);
    // A null message pointer is passed here because only the status is wanted.
    EXPECT_EQ(codec.takeFrame(nullptr), Status::Oversized);
    // Once failed, the codec wants nothing more and takes nothing more, even when offered the same
    // bytes again.
    EXPECT_EQ(codec.bytesWanted(), 0);
    EXPECT_EQ(codec.append(bytes), 0);
    EXPECT_TRUE(codec.hasFailed());

    // A length exactly at the limit is accepted; the frame simply stays Incomplete.
    OSKFrameCodec largest;
    largest.append(header(quint32(OSKFrameCodec::maximumPayloadLength)));
    EXPECT_EQ(largest.takeFrame(nullptr), Status::Incomplete);
    // No payload bytes have come yet, so the codec still wants the whole announced length.
    EXPECT_EQ(largest.bytesWanted(), OSKFrameCodec::maximumPayloadLength);
    // A header alone costs nothing like the length it announces: memory follows the bytes that came.
    EXPECT_LT(largest.heldBytes(), 64 * 1024);
    largest.append(QByteArray(100 * 1024, 'x'));
    // After 100 KiB arrive, the buffer holds at least those bytes, and the upper bound checks that
    // it grows in step with what came.
    EXPECT_GE(largest.heldBytes(), 100 * 1024);
    EXPECT_LT(largest.heldBytes(), 512 * 1024);
}

// The encoder must refuse any value whose payload would exceed the limit, and must still produce a
// frame right at the limit.
TEST(OSKFrameCodecTest, EncoderKeepsToTheLargestFrame)
{
    // The largest data value that still fits, found by halving.
    qsizetype fits = 0;
    // Invariant of the search: a value of fits bytes encodes and one of tooLarge bytes does not;
    // limit + 1 data bytes cannot fit once the list's own encoding is added.
    qsizetype tooLarge = qsizetype(OSKFrameCodec::maximumPayloadLength) + 1;
    // The loop stops when the two bounds are adjacent, so fits becomes the longest value that
    // still gives a frame.
    while (tooLarge - fits > 1) {
        // Each probe halves the gap; an empty frame means too large, so the upper bound moves
        // down, otherwise the lower bound moves up.
        const qsizetype middle = (fits + tooLarge) / 2;
        (OSKFrameCodec::frame(QByteArray(middle, 'a')).isEmpty() ? tooLarge : fits) = middle;
    }
    const QByteArray largest = OSKFrameCodec::frame(QByteArray(fits, 'a'));
    // One more byte gives a payload of exactly limit + 1 bytes, so the largest value lands exactly
    // on the limit and no bytes are wasted.
    EXPECT_EQ(binary(QByteArray(fits + 1, 'a')).size(), OSKFrameCodec::maximumPayloadLength + 1);
    EXPECT_EQ(largest.size(), 4 + OSKFrameCodec::maximumPayloadLength);
    // The header of the largest frame states the limit itself.
    EXPECT_EQ(largest.left(4), header(quint32(OSKFrameCodec::maximumPayloadLength)));

    // A value that has no property-list form gives no frame either.
    EXPECT_TRUE(OSKFrameCodec::frame(QVariant::fromValue(OSKRemoteReference{})).isEmpty());
    // A single argument with no property-list form makes the whole request frame empty.
    EXPECT_TRUE(
        OSKFrameCodec::requestFrame(
            {1, QStringLiteral("root"), QStringLiteral("x"), {QVariant::fromValue(OSKRemoteReference{})}})
            .isEmpty());
}

// Every payload here is framed correctly, so Malformed can only come from its content.
TEST(OSKFrameCodecTest, RefusesPayloadsThatAreNotBinaryPropertyLists)
{
    // The XML form of a valid value checks that only the binary format is accepted.
    const QByteArray xml = OSKPropertyList::toData(QVariantList{qint64(1)}, OSKPropertyList::Format::Xml);
    // Cutting three bytes off a valid binary map leaves a list whose internal offsets point past
    // its end.
    QByteArray truncated = binary(QVariantMap{{QStringLiteral("Id"), qint64(1)}});
    truncated.chop(3);
    // The payloads are: empty, plain text, XML, a start that looks like a binary list followed by
    // bytes that form none, and the truncated list.
    for (const QByteArray &payload : {QByteArray(), QByteArray("garbage, not a list"), xml,
                                      QByteArray("bplist00\xff\xff\xff"), truncated}) {
        QVariantList frames;
        // The hex dump of the payload shows which case failed.
        EXPECT_EQ(decodeByteByByte(framed(payload), &frames), Status::Malformed)
            << payload.toHex().constData();
        // No frame may come out of a payload that ends up refused.
        EXPECT_TRUE(frames.isEmpty());
    }
}

TEST(OSKFrameCodecTest, AcceptsOnlyWellFormedMessages)
{
    // The valid baseline has all four keys with the right types.
    const QVariantMap request{{QStringLiteral("Id"), qint64(1)},
                              {QStringLiteral("Target"), QStringLiteral("root")},
                              {QStringLiteral("Operation"), QStringLiteral("pong")},
                              {QStringLiteral("Arguments"), QVariantList()}};
    // The baseline must pass, so each refusal below comes from its one change.
    ASSERT_TRUE(OSKFrameCodec::requestFromMessage(request));
    // Returns a copy with the key set to the value, or with the key removed when the value is
    // invalid.
    auto with = [&](const QString &key, const QVariant &value) {
        QVariantMap changed = request;
        if (value.isValid())
            changed.insert(key, value);
        else
            changed.remove(key);
        return changed;
    };
    // The cases are: a list wrapping the map; Id missing, a string, or the double 1.0, since only
    // an integer counts; Target an integer; Operation missing or empty; Arguments missing or a
    // map.
    const QVariantList badRequests{QVariantList{request},
                                   with(QStringLiteral("Id"), {}),
                                   with(QStringLiteral("Id"), QStringLiteral("1")),
                                   with(QStringLiteral("Id"), 1.0),
                                   with(QStringLiteral("Target"), qint64(0)),
                                   with(QStringLiteral("Operation"), {}),
                                   with(QStringLiteral("Operation"), QString()),
                                   with(QStringLiteral("Arguments"), {}),
                                   with(QStringLiteral("Arguments"), QVariantMap())};
    // Printing the keys tells apart the cases that removed a key.
    for (const QVariant &message : badRequests)
        EXPECT_FALSE(OSKFrameCodec::requestFromMessage(message))
            << qPrintable(message.toMap().keys().join(u','));

    const QString id = QStringLiteral("Id");
    const QString result = QStringLiteral("Result");
    const QString error = QStringLiteral("Error");
    // Refused: a message that is not a map; a Result with no Id; a Result and an Error together;
    // an Error that is not a string; an Id that is a bool.
    const QVariantList badReplies{QStringLiteral("reply"), QVariantMap{{result, true}},
                                  QVariantMap{{id, qint64(1)}, {result, true}, {error, QStringLiteral("e")}},
                                  QVariantMap{{id, qint64(1)}, {error, qint64(2)}},
                                  QVariantMap{{id, true}, {result, true}}};
    for (const QVariant &message : badReplies)
        EXPECT_FALSE(OSKFrameCodec::replyFromMessage(message));

    // A reply with only an Id is accepted as a call that returned no value, so its result is
    // invalid.
    const std::optional<OSKFrameCodec::Reply> empty =
        OSKFrameCodec::replyFromMessage(QVariantMap{{id, qint64(4)}});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->result.isValid());
    // An error with no Id is accepted, unlike a result with no Id, and its id then tests false.
    const std::optional<OSKFrameCodec::Reply> unread =
        OSKFrameCodec::replyFromMessage(QVariantMap{{error, QStringLiteral("frame too large")}});
    ASSERT_TRUE(unread);
    EXPECT_FALSE(unread->id);
}
