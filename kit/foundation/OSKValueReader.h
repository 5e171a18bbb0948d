#pragma once

#include <QStringView>
#include <QVariant>

// The reading rules every component applies to property-list values where a number is expected: a
// number, a boolean or a string of leading digits all read as an integer, and anything else as 0.
class OSKValueReader
{
public:
    // Reals are truncated toward zero, booleans give 0 or 1, strings give integerValueOfString;
    // absent, invalid and other values give 0. Out-of-range values saturate.
    static qint64 integerValue(const QVariant &value);
    // The integer value saturated to 32 bits.
    static int intValue(const QVariant &value);
    static bool isNonZero(const QVariant &value);
    static bool isExactlyOne(const QVariant &value);
    // The leading decimal digits after optional blanks and one optional sign, saturated; 0 without digits.
    static qint64 integerValueOfString(QStringView text);
};
