#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class OSKKeyEventPoster;

// Synthetic system key events, so that the machine sees input activity after a scheduled wake. The
// events are built as the system's 48-byte event records and handed to the process's one poster
// (uinput on Linux), whose connection is opened once and then reused. Failures are logged, never fatal.
class OSKKeyManager
{
public:
    static constexpr int recordSize = 48;
    static constexpr int systemDefinedEventType = 14;
    static constexpr quint16 auxControlButtonsSubtype = 8;
    static constexpr quint32 keyDownState = 10;

    // The poster's connection handle, opening it on first use; -1 when it cannot be opened.
    static int eventDriver();
    // Posts a system-defined event whose subtype is the key value (its low 16 bits).
    static bool postSysDefinedKey(quint32 key);
    // Posts an auxiliary control button key-down for the key code (its low 8 bits).
    static bool postAuxKey(quint32 keyCode);

    // The records, in the machine's own byte order: 48 bytes, zero but for the subtype (offset 2, 16 bits)
    // and the data word (offset 4, 32 bits).
    static QByteArray sysDefinedKeyRecord(quint32 key);
    static QByteArray auxKeyRecord(quint32 keyCode);

    // Replaces the process's poster (none gives back a uinput one); the previous one and its
    // connection go away.
    static void setEventPoster(std::unique_ptr<OSKKeyEventPoster> poster);

private:
    static bool post(const QByteArray &record);
};
