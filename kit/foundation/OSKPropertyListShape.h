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
    // than the list has bytes (plus copyAllowance), where each value that is a copy of a shared container's
    // contents counts as copyCost values (writers share strings and numbers, not containers, so their lists
    // never pay it); no more text and data than 32 times its bytes (plus 1 MiB); and dictionary keys that are
    // strings without a NUL.
    static bool isAcceptableBinary(const QByteArray &data);
    // Nesting within OSKPropertyList::maximumDepth and no NUL byte.
    static bool isAcceptableXml(const QByteArray &data);

    // A decoded value costs its parser node and its QVariant, tens of bytes, against the reference of
    // one or two bytes that makes a copy: counted this much, one frame cannot expand by more than a few
    // times its size.
    static constexpr quint64 copyCost = 32;
    // What copies may cost beyond the list's size, so that a small list may still share a container.
    static constexpr quint64 copyAllowance = 4096;

private:
    struct Container
    {
        quint64 next = 0;
        quint64 remaining = 0;
        quint64 keys = 0;
        // Inside a container expanded before: everything here is a copy.
        bool copy = false;
    };

    explicit OSKPropertyListShape(const QByteArray &data);
    bool walk();
    bool readTrailer();
    std::optional<quint64> objectStart(quint64 index) const;
    bool readCount(quint64 &position, quint64 &count) const;
    bool readPayload(quint64 start, quint64 &position, quint64 &length);
    bool enter(quint64 index, bool insideCopy);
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
    quint64 _values = 0;
    std::vector<Container> _path;
    // The containers expanded so far, by where they start: several offsets may name one object.
    std::vector<bool> _expanded;
};
