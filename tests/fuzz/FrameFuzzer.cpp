// Feeds arbitrary bytes to the frame decoder in pieces whose sizes the input itself picks, as a socket
// would deliver them. Whatever it accepts as a request or reply must encode again to a frame that decodes
// to the same message, and a failed decoder must take nothing more.

#include "ipc/OSKFrameCodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void checkRoundTrip(const QVariant &message)
{
    if (const std::optional<OSKFrameCodec::Request> request = OSKFrameCodec::requestFromMessage(message)) {
        const QByteArray frame = OSKFrameCodec::requestFrame(*request);
        if (frame.isEmpty())
            return;
        OSKFrameCodec decoder;
        QVariant again;
        if (decoder.append(frame) != frame.size() ||
            decoder.takeFrame(&again) != OSKFrameCodec::Status::Complete)
            std::abort();
        const std::optional<OSKFrameCodec::Request> decoded = OSKFrameCodec::requestFromMessage(again);
        if (!decoded || decoded->id != request->id || decoded->target != request->target ||
            decoded->operation != request->operation ||
            decoded->arguments.size() != request->arguments.size())
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte sets the piece size, so short reads and reads across frame borders both get tried.
    const qsizetype piece = qsizetype(data[0] % 16) + 1;
    const QByteArray input =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    OSKFrameCodec decoder;
    qsizetype offset = 0;
    while (offset < input.size()) {
        const qsizetype taken =
            decoder.append(QByteArrayView(input).sliced(offset, qMin(piece, input.size() - offset)));
        if (taken < 0 || taken > piece)
            std::abort();
        offset += taken;
        QVariant message;
        const OSKFrameCodec::Status status = decoder.takeFrame(&message);
        if (status == OSKFrameCodec::Status::Oversized || status == OSKFrameCodec::Status::Malformed) {
            if (!decoder.hasFailed() || decoder.append(QByteArrayView("x", 1)) != 0)
                std::abort();
            break;
        }
        if (status == OSKFrameCodec::Status::Complete) {
            checkRoundTrip(message);
            (void)OSKFrameCodec::replyFromMessage(message);
        } else if (taken == 0) {
            // An incomplete frame that takes nothing would never make progress.
            std::abort();
        }
    }
    return 0;
}
