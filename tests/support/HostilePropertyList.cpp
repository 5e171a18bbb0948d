/*
 * Writes integers as big-endian bytes and uses them to build a binary property list whose top
 * array repeats one reference many times.
 */
#include "HostilePropertyList.h"

QByteArray bigEndianBytes(quint64 value, int width)
{
    QByteArray bytes;
    // The most significant byte comes first: value 258 with width 4 gives 00 00 01 02, and width 0
    // gives an empty array.
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
    return bytes;
}

QByteArray referenceBombPropertyList(quint32 references)
{
    QByteArray data("bplist00");
    data.append(char(0xAF)).append(char(0x12)).append(bigEndianBytes(references, 4));
    const QByteArray one = bigEndianBytes(1, 4);
    for (quint32 i = 0; i < references; ++i)
        data.append(one);
    // Each object's start offset is noted as it is written, and the offset table after the objects
    // lists them in order, starting with the array at 8.
    const auto dictionary = quint64(data.size());
    data.append(char(0xD1)).append(bigEndianBytes(2, 4)).append(bigEndianBytes(3, 4));
    const auto key = quint64(data.size());
    data.append(char(0x51)).append('k');
    const auto value = quint64(data.size());
    data.append(char(0x09));
    const auto table = quint64(data.size());
    for (quint64 offset : {quint64(8), dictionary, key, value})
        data.append(bigEndianBytes(offset, 4));
    data.append(QByteArray(6, '\0')).append(char(4)).append(char(4));
    data.append(bigEndianBytes(4, 8)).append(bigEndianBytes(0, 8)).append(bigEndianBytes(table, 8));
    return data;
}
