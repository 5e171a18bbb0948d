#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// Checks the shape of property-list bytes before libplist 2.2 parses them, because that parser can be
// made to overflow the stack, expand without bound or fail an assertion by input it otherwise accepts.
// The checks never recurse and never reject a list that our own writer produces.
class OSKPropertyListShape
{
public:
    // Nesting within OSKPropertyList::maximumDepth; once shared objects are expanded, no more values
    // than the list has bytes and no more text and data than 32 times its bytes (plus 1 MiB); and
    // dictionary keys that are strings without a NUL.
    static bool isAcceptableBinary(const QByteArray &data);
    // Nesting within OSKPropertyList::maximumDepth and no NUL byte.
    static bool isAcceptableXml(const QByteArray &data);

private:
    struct Container
    {
        quint64 next = 0;
        quint64 remaining = 0;
        quint64 keys = 0;
    };

    explicit OSKPropertyListShape(const QByteArray &data);
    bool walk();
    bool readTrailer();
    std::optional<quint64> objectStart(quint64 index) const;
    bool readCount(quint64 &position, quint64 &count) const;
    bool readPayload(quint64 start, quint64 &position, quint64 &length);
    bool enter(quint64 index);
    bool isAcceptableKey(quint64 index);

    const uchar *_bytes;
    quint64 _size;
    int _offsetSize = 0;
    int _referenceSize = 0;
    quint64 _objectCount = 0;
    quint64 _rootObject = 0;
    quint64 _offsetTable = 0;
    quint64 _payload = 0;
    quint64 _payloadLimit;
    std::vector<Container> _path;
};
