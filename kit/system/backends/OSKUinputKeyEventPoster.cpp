/*
 * Creates a virtual keyboard through uinput and posts each 48-byte record as one press and release
 * of KEY_WAKEUP. open must succeed before post: it enables the key and the MSC_SCAN event, then
 * sets up and creates the device, and any failed step closes the descriptor through fail so that
 * isOpen turns false again. post takes the scan code out of the record with scanCode and writes
 * all six events in a single write; the destructor destroys the device before closing it.
 */
#include "system/backends/OSKUinputKeyEventPoster.h"

#include "foundation/OSKPaths.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The only key the device is given, so every post sends this one.
constexpr int activityKey = KEY_WAKEUP;
// Where the record keeps its subtype and its data word.
constexpr int subtypeOffset = 2;
// Bytes 4 to 7 hold the data word, so a record shorter than 8 bytes has a scan code of 0.
constexpr int dataOffset = 4;

input_event inputEvent(quint16 type, quint16 code, qint32 value)
{
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

} // namespace

OSKUinputKeyEventPoster::~OSKUinputKeyEventPoster()
{
    if (_fd >= 0) {
        ::ioctl(_fd, UI_DEV_DESTROY);
        ::close(_fd);
    }
}

// Closing the half-made device lets a later open start over, and the errno text is appended, as in
// "open(path) (No such file or directory)".
tl::unexpected<QString> OSKUinputKeyEventPoster::fail(const QString &condition, int error)
{
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    return tl::unexpected<QString>(condition + QStringLiteral(" (") +
                                   QString::fromLocal8Bit(::strerror(error)) + QLatin1Char(')'));
}

tl::expected<void, QString> OSKUinputKeyEventPoster::open()
{
    // A second open is a no-op that reports success.
    if (_fd >= 0)
        return {};
    const QString path = OSKPaths::resolve(OSKPaths::uinputDevice);
    _fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (_fd < 0)
        return fail(QStringLiteral("open(%1)").arg(path), errno);

    // The capability bits have to be set before UI_DEV_SETUP and UI_DEV_CREATE, which fix what the
    // device can send.
    if (::ioctl(_fd, UI_SET_EVBIT, EV_KEY) < 0)
        return fail(QStringLiteral("ioctl(UI_SET_EVBIT, EV_KEY)"), errno);
    if (::ioctl(_fd, UI_SET_KEYBIT, activityKey) < 0)
        return fail(QStringLiteral("ioctl(UI_SET_KEYBIT, KEY_WAKEUP)"), errno);
    if (::ioctl(_fd, UI_SET_EVBIT, EV_MSC) < 0)
        return fail(QStringLiteral("ioctl(UI_SET_EVBIT, EV_MSC)"), errno);
    if (::ioctl(_fd, UI_SET_MSCBIT, MSC_SCAN) < 0)
        return fail(QStringLiteral("ioctl(UI_SET_MSCBIT, MSC_SCAN)"), errno);

    uinput_setup setup{};
    setup.id.bustype = BUS_VIRTUAL;
    // Copying at most one byte less than the field leaves the zeroed last byte as the terminator.
    std::strncpy(setup.name, "Tarnoly wake activity", UINPUT_MAX_NAME_SIZE - 1);
    if (::ioctl(_fd, UI_DEV_SETUP, &setup) < 0)
        return fail(QStringLiteral("ioctl(UI_DEV_SETUP)"), errno);
    if (::ioctl(_fd, UI_DEV_CREATE) < 0)
        return fail(QStringLiteral("ioctl(UI_DEV_CREATE)"), errno);
    return {};
}

quint32 OSKUinputKeyEventPoster::scanCode(const QByteArray &record)
{
    if (record.size() < dataOffset + 4)
        return 0;
    quint16 subtype = 0;
    quint32 data = 0;
    // memcpy reads the fields in host byte order and works at any alignment of the array's data.
    std::memcpy(&subtype, record.constData() + subtypeOffset, sizeof subtype);
    std::memcpy(&data, record.constData() + dataOffset, sizeof data);
    // For example a data word of 0x1E gives 0x1E, a data word of 0 with subtype 7 gives 7, and
    // both 0 give 0.
    return data != 0 ? data : subtype;
}

tl::expected<void, QString> OSKUinputKeyEventPoster::post(int eventType, const QByteArray &record)
{
    Q_UNUSED(eventType); // every record becomes the same activity key press
    if (_fd < 0)
        return tl::unexpected(QStringLiteral("an open uinput device"));
    // The size is checked here, so scanCode's own guard for short records never fires on this
    // path.
    if (record.size() != 48)
        return tl::unexpected(QStringLiteral("a 48-byte event record"));
    // A press alone would leave the key held down for the whole input stack, which then repeats it.
    const input_event events[] = {
        inputEvent(EV_MSC, MSC_SCAN, qint32(scanCode(record))),
        inputEvent(EV_KEY, activityKey, 1),
        inputEvent(EV_SYN, SYN_REPORT, 0),
        inputEvent(EV_MSC, MSC_SCAN, qint32(scanCode(record))),
        inputEvent(EV_KEY, activityKey, 0),
        inputEvent(EV_SYN, SYN_REPORT, 0),
    };
    ssize_t written;
    do {
        // One write hands the kernel the press and the release together; a write interrupted by a
        // signal is retried.
        written = ::write(_fd, events, sizeof events);
    } while (written < 0 && errno == EINTR);
    // A short write leaves errno unset, so it is reported as EIO.
    if (written != ssize_t(sizeof events))
        return tl::unexpected(QStringLiteral("write(uinput) (") +
                              QString::fromLocal8Bit(::strerror(written < 0 ? errno : EIO)) +
                              QLatin1Char(')'));
    return {};
}
