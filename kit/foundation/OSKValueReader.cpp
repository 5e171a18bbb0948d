/*
 * Turns property-list values into integers by one set of rules. integerValue chooses by the
 * variant's stored type, sending reals through integerValueOfReal and strings through
 * integerValueOfString. intValue, isNonZero and isExactlyOne all read through integerValue, so
 * every result saturates the same way.
 */
#include "foundation/OSKValueReader.h"

#include <QString>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 largest = std::numeric_limits<qint64>::max();
constexpr qint64 smallest = std::numeric_limits<qint64>::min();

// Only these six ASCII blanks are skipped; any other space character stops the skip and, not being
// a digit or sign, gives 0.
bool isBlank(QChar character)
{
    switch (character.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
        return true;
    default:
        return false;
    }
}

qint64 integerValueOfReal(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 is the first double above the qint64 range; -2^63 itself is still inside it.
    if (value >= 9223372036854775808.0)
        return largest;
    if (value < -9223372036854775808.0)
        return smallest;
    // The cast truncates toward zero: -2.7 gives -2 and 2.7 gives 2.
    return qint64(value);
}

} // namespace

qint64 OSKValueReader::integerValueOfString(QStringView text)
{
    qsizetype position = 0;
    while (position < text.size() && isBlank(text[position]))
        ++position;
    bool negative = false;
    // Only one sign is taken: "--5" stops at the second minus and gives 0.
    if (position < text.size() && (text[position] == u'-' || text[position] == u'+')) {
        negative = text[position] == u'-';
        ++position;
    }
    // Accumulating toward the sign's side keeps INT64_MIN reachable without overflow.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const char16_t character = text[position].unicode();
        if (character < u'0' || character > u'9')
            break;
        const int digit = character - u'0';
        if (negative) {
            // Worked at the bottom of the range: with value -922337203685477580, digit 8 passes
            // because (smallest + 8) / 10 equals value, and the result is exactly smallest; with
            // digit 9 the bound is -922337203685477579, value is below it, and the result
            // saturates.
            if (value < (smallest + digit) / 10)
                return smallest;
            value = value * 10 - digit;
        } else {
            if (value > (largest - digit) / 10)
                return largest;
            value = value * 10 + digit;
        }
    }
    // Parsing stops at the first non-digit: " -12ab" gives -12, while "" or "x" gives 0.
    return value;
}

qint64 OSKValueReader::integerValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong unsignedValue = value.toULongLong();
        // A ULongLong of 2^64 - 1 saturates to largest instead of wrapping to a negative number.
        return unsignedValue > qulonglong(largest) ? largest : qint64(unsignedValue);
    }
    case QMetaType::Float:
    case QMetaType::Double:
        return integerValueOfReal(value.toDouble());
    case QMetaType::QString:
        return integerValueOfString(value.toString());
    // Lists, maps, dates, data and an invalid QVariant all land here.
    default:
        return 0;
    }
}

int OSKValueReader::intValue(const QVariant &value)
{
    const qint64 wide = integerValue(value);
    // Example: a stored 3000000000 reads as 2147483647.
    if (wide > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (wide < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(wide);
}

bool OSKValueReader::isNonZero(const QVariant &value)
{
    return integerValue(value) != 0;
}

bool OSKValueReader::isExactlyOne(const QVariant &value)
{
    return integerValue(value) == 1;
}
