/*
 * Builds fixed-size key event records and hands them to one process-wide poster, reached only
 * under a single mutex. The poster is made on first use as a uinput one, its connection is opened
 * by the first eventDriver or post call and kept for later calls, and setEventPoster swaps it
 * under the same lock, so a post never runs against a poster that is being replaced.
 */
#include "system/OSKKeyManager.h"

#include "system/OSKLog.h"
#include "system/backends/OSKUinputKeyEventPoster.h"

#include <QMutex>

#include <cstring>

namespace {

QMutex posterLock;

std::unique_ptr<OSKKeyEventPoster> &poster()
{
    static std::unique_ptr<OSKKeyEventPoster> instance = std::make_unique<OSKUinputKeyEventPoster>();
    return instance;
}

// Both record kinds share this layout. memcpy copies the values in host byte order, and bytes 0–1
// and everything from offset 8 on stay zero.
QByteArray record(quint16 subtype, quint32 data)
{
    QByteArray bytes(OSKKeyManager::recordSize, '\0');
    std::memcpy(bytes.data() + 2, &subtype, sizeof subtype);
    std::memcpy(bytes.data() + 4, &data, sizeof data);
    return bytes;
}

// Opens the poster's connection unless it is open; called with the lock held. The caller goes on either
// way: a wake without its key event is still a wake.
bool openPoster(OSKKeyEventPoster &poster)
{
    if (poster.isOpen())
        return true;
    const tl::expected<void, QString> opened = poster.open();
    if (!opened)
        OSKLog("OSKKeyManager: %@ failed, no connection to the input system.", opened.error());
    return opened.has_value();
}

} // namespace

int OSKKeyManager::eventDriver()
{
    const QMutexLocker locker(&posterLock);
    OSKKeyEventPoster &current = *poster();
    return openPoster(current) ? current.handle() : -1;
}

bool OSKKeyManager::postSysDefinedKey(quint32 key)
{
    return post(sysDefinedKeyRecord(key));
}

bool OSKKeyManager::postAuxKey(quint32 keyCode)
{
    return post(auxKeyRecord(keyCode));
}

QByteArray OSKKeyManager::sysDefinedKeyRecord(quint32 key)
{
    return record(quint16(key), 0);
}

QByteArray OSKKeyManager::auxKeyRecord(quint32 keyCode)
{
    // The key code goes in bits 16–23 and the key-down state in bits 8–15: key code 0x10 gives
    // 0x00100000 | 0x0A00 = 0x00100A00.
    return record(auxControlButtonsSubtype, ((keyCode & 0xFFu) << 16) | (keyDownState << 8));
}

void OSKKeyManager::setEventPoster(std::unique_ptr<OSKKeyEventPoster> newPoster)
{
    const QMutexLocker locker(&posterLock);
    poster() = newPoster ? std::move(newPoster) : std::make_unique<OSKUinputKeyEventPoster>();
}

bool OSKKeyManager::post(const QByteArray &record)
{
    const QMutexLocker locker(&posterLock);
    OSKKeyEventPoster &current = *poster();
    if (!openPoster(current))
        return false;
    const tl::expected<void, QString> posted = current.post(systemDefinedEventType, record);
    if (!posted)
        OSKLog("OSKKeyManager: %@ failed, key event not posted.", posted.error());
    return posted.has_value();
}
