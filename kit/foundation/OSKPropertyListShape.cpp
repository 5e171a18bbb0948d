#include "foundation/OSKPropertyListShape.h"

#include "foundation/OSKPropertyList.h"

#include <cstring>
#include <string_view>

namespace {

constexpr quint64 headerSize = 8; // "bplist00"
constexpr quint64 trailerSize = 32;

enum : int {
    dataType = 0x4,
    asciiStringType = 0x5,
    unicodeStringType = 0x6,
    arrayType = 0xA,
    setType = 0xC,
    dictionaryType = 0xD
};

quint64 readBigEndian(const uchar *bytes, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

OSKPropertyListShape::OSKPropertyListShape(const QByteArray &data)
    : _bytes(reinterpret_cast<const uchar *>(data.constData()))
    , _size(quint64(data.size()))
    , _payloadLimit(32 * _size + quint64(1024) * 1024)
{}

bool OSKPropertyListShape::isAcceptableBinary(const QByteArray &data)
{
    return OSKPropertyListShape(data).walk();
}

bool OSKPropertyListShape::readTrailer()
{
    if (_size < headerSize + trailerSize)
        return false;
    const uchar *trailer = _bytes + _size - trailerSize;
    _offsetSize = trailer[6];
    _referenceSize = trailer[7];
    _objectCount = readBigEndian(trailer + 8, 8);
    _rootObject = readBigEndian(trailer + 16, 8);
    _offsetTable = readBigEndian(trailer + 24, 8);
    const quint64 objectsEnd = _size - trailerSize;
    return _offsetSize >= 1 && _offsetSize <= 8 && _referenceSize >= 1 && _referenceSize <= 8 &&
           _objectCount > 0 && _rootObject < _objectCount && _offsetTable >= headerSize &&
           _offsetTable < objectsEnd && _objectCount <= (objectsEnd - _offsetTable) / quint64(_offsetSize);
}

std::optional<quint64> OSKPropertyListShape::objectStart(quint64 index) const
{
    if (index >= _objectCount)
        return std::nullopt;
    const quint64 start = readBigEndian(_bytes + _offsetTable + index * quint64(_offsetSize), _offsetSize);
    if (start < headerSize || start >= _offsetTable)
        return std::nullopt;
    return start;
}

// The element count of a string or container object whose marker is at position; on return position
// is just past the count. Counts from 15 up follow the marker as an integer of 1, 2, 4 or 8 bytes.
bool OSKPropertyListShape::readCount(quint64 &position, quint64 &count) const
{
    count = _bytes[position] & 0x0F;
    ++position;
    if (count != 0x0F)
        return true;
    if (position >= _offsetTable || (_bytes[position] >> 4) != 0x1 || (_bytes[position] & 0x0F) > 3)
        return false;
    const int width = 1 << (_bytes[position] & 0x0F);
    if (position + 1 + quint64(width) > _offsetTable)
        return false;
    count = readBigEndian(_bytes + position + 1, width);
    position += 1 + quint64(width);
    return true;
}

// Where the bytes of a data or string object start and how many there are.
bool OSKPropertyListShape::readPayload(quint64 start, quint64 &position, quint64 &length)
{
    position = start;
    quint64 count = 0;
    if (!readCount(position, count))
        return false;
    const quint64 room = _offsetTable - position;
    const bool isUnicode = (_bytes[start] >> 4) == unicodeStringType;
    if (count > (isUnicode ? room / 2 : room))
        return false;
    length = isUnicode ? count * 2 : count;
    // Every reference to a shared string is a copy of it once parsed.
    _payload += length;
    return _payload <= _payloadLimit;
}

// Steps into the object with this index: a container joins the path, a scalar is done at once.
bool OSKPropertyListShape::enter(quint64 index, bool insideCopy)
{
    const std::optional<quint64> start = objectStart(index);
    if (!start)
        return false;
    const int type = _bytes[*start] >> 4;
    quint64 position = *start;
    quint64 count = 0;
    if (type == dataType || type == asciiStringType || type == unicodeStringType)
        return readPayload(*start, position, count);
    if (type != arrayType && type != setType && type != dictionaryType)
        return true;
    if (!readCount(position, count))
        return false;
    const quint64 room = (_offsetTable - position) / quint64(_referenceSize);
    const bool isDictionary = type == dictionaryType;
    if (count > (isDictionary ? room / 2 : room))
        return false;
    if (_path.size() >= std::size_t(OSKPropertyList::maximumDepth))
        return false;
    if (_expanded.empty())
        _expanded.resize(std::size_t(_offsetTable));
    const bool copy = insideCopy || _expanded[std::size_t(*start)];
    _expanded[std::size_t(*start)] = true;
    // The container itself costs as much as its contents will: its copy is a whole new list or map.
    if (copy && (_values += copyCost - 1) > _size + copyAllowance)
        return false;
    _path.push_back({position, isDictionary ? count * 2 : count, isDictionary ? count : 0, copy});
    return true;
}

// libplist 2.2 asserts when a key holds a NUL, and reading such a key is the only way to iterate.
bool OSKPropertyListShape::isAcceptableKey(quint64 index)
{
    const std::optional<quint64> start = objectStart(index);
    if (!start)
        return false;
    const int type = _bytes[*start] >> 4;
    quint64 position = 0;
    quint64 length = 0;
    if ((type != asciiStringType && type != unicodeStringType) || !readPayload(*start, position, length))
        return false;
    const uchar *text = _bytes + position;
    if (type == asciiStringType)
        return std::memchr(text, 0, std::size_t(length)) == nullptr;
    for (quint64 i = 0; i < length; i += 2)
        if (text[i] == 0 && text[i + 1] == 0)
            return false;
    return true;
}

bool OSKPropertyListShape::walk()
{
    _values = 1;
    if (!readTrailer() || !enter(_rootObject, false))
        return false;
    while (!_path.empty()) {
        // The reference is consumed before stepping in: entering may grow the path and move top.
        Container &top = _path.back();
        if (top.remaining == 0) {
            _path.pop_back();
            continue;
        }
        const quint64 index = readBigEndian(_bytes + top.next, _referenceSize);
        top.next += quint64(_referenceSize);
        --top.remaining;
        const bool isKey = top.keys > 0;
        if (isKey)
            --top.keys;
        const bool copy = top.copy;
        _values += copy ? copyCost : 1;
        if (_values > _size + copyAllowance || !(isKey ? isAcceptableKey(index) : enter(index, copy)))
            return false;
    }
    return true;
}

// The scan skips what the parser skips (declarations, comments, the document type, character data) and
// counts the dictionary and array tags it would open. Where the two could differ the parser stops with
// an error, so the count is never below the depth that the parser builds (and later frees recursively).
bool OSKPropertyListShape::isAcceptableXml(const QByteArray &data)
{
    const std::string_view text(data.constData(), std::size_t(data.size()));
    // A NUL is never part of an XML document, and one inside a key would trip libplist's assertions.
    if (text.find('\0') != std::string_view::npos)
        return false;
    int depth = 0;
    std::size_t position = 0;
    auto skipPast = [&](std::string_view terminator, std::size_t from) {
        const std::size_t found = text.find(terminator, from);
        position = found == std::string_view::npos ? text.size() : found + terminator.size();
    };
    while ((position = text.find('<', position)) != std::string_view::npos) {
        const std::string_view tag = text.substr(position + 1);
        if (tag.starts_with('?')) {
            skipPast("?>", position + 2);
        } else if (tag.starts_with("!--")) {
            skipPast("-->", position + 4);
        } else if (tag.starts_with("![CDATA[")) {
            skipPast("]]>", position + 9);
        } else if (tag.starts_with("!DOCTYPE")) {
            const std::size_t end = text.find_first_of("[>", position + 9);
            if (end == std::string_view::npos)
                return true;
            if (text[end] == '[')
                skipPast("]>", end + 1);
            else
                position = end + 1;
        } else {
            const bool closing = tag.starts_with('/');
            const std::size_t nameStart = position + 1 + (closing ? 1 : 0);
            const std::size_t nameEnd = text.find_first_of(" \r\n\t<>", nameStart);
            if (nameEnd == std::string_view::npos)
                return true;
            const std::size_t tagEnd = text.find_first_of("<>", nameEnd);
            if (tagEnd == std::string_view::npos || text[tagEnd] == '<')
                return true; // the parser gives up here
            std::string_view name = text.substr(nameStart, nameEnd - nameStart);
            const bool empty = text[tagEnd - 1] == '/';
            if (empty && name.ends_with('/'))
                name.remove_suffix(1);
            if (name == "array" || name == "dict") {
                if (closing)
                    depth = depth > 0 ? depth - 1 : 0;
                else if (!empty && ++depth > OSKPropertyList::maximumDepth)
                    return false;
            }
            position = tagEnd + 1;
        }
    }
    return true;
}
