#pragma once

#include <QByteArray>

// A binary property list that holds the one dictionary {"k": true} `references` times through 4-byte
// references: few bytes per value, so a reader that charged only distinct objects would build a huge tree
// from a frame-sized input. The hardening test sends it to the daemon; the benchmark times its refusal.
QByteArray referenceBombPropertyList(quint32 references);

// `value` as `width` big-endian bytes, the byte order of binary property lists and of the frame header.
QByteArray bigEndianBytes(quint64 value, int width);
