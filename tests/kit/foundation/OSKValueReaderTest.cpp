/*
 * Tests the rules OSKValueReader uses to turn a loosely typed QVariant into a number. Booleans
 * read as 1 or 0, and reals are truncated toward zero. Strings are read from leading blanks, one
 * optional sign and ASCII digits, stopping at the first other character. Out-of-range results
 * saturate, and data, dictionaries, lists and dates read as 0. Further tests narrow the result to
 * 32 bits, compare isNonZero with isExactlyOne, and read string views within their bounds.
 */
#include "foundation/OSKValueReader.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace {

// The clamping bounds: any real, unsigned or digit string beyond the 64-bit range must come out as
// one of these.
constexpr qint64 int64Max = std::numeric_limits<qint64>::max();
constexpr qint64 int64Min = std::numeric_limits<qint64>::min();

// One table row: a label shown on failure, the input, and the integerValue it must give.
struct Case
{
    const char *label;
    QVariant value;
    qint64 expected;
};

TEST(OSKValueReaderTest, IntegerValueFollowsTheReadingRules)
{
    // Some rows pin edge cases. NaN gives 0. The largest unsigned value clamps to int64Max instead
    // of wrapping. Blanks are skipped only before the sign, so "- 3" gives 0. "12.9" stops at the
    // dot and gives 12. A byte array holding "7" still gives 0, because only strings are parsed.
    // Both 64-bit limits written exactly in text must read back without clamping.
    const Case cases[] = {
        {"absent", QVariant(), 0},
        {"integer", QVariant(qint64(7)), 7},
        {"negative integer", QVariant(qint64(-12)), -12},
        {"int", QVariant(int(-5)), -5},
        {"true", QVariant(true), 1},
        {"false", QVariant(false), 0},
        {"real truncates", QVariant(2.9), 2},
        {"negative real truncates toward zero", QVariant(-2.9), -2},
        {"huge real saturates", QVariant(1e300), int64Max},
        {"huge negative real saturates", QVariant(-1e300), int64Min},
        {"nan", QVariant(std::nan("")), 0},
        {"unsigned above INT64_MAX saturates", QVariant(std::numeric_limits<quint64>::max()), int64Max},
        {"digits", QVariant(QStringLiteral("7")), 7},
        {"blanks, sign, trailing text", QVariant(QStringLiteral(" -3x")), -3},
        {"tabs and newlines before digits", QVariant(QStringLiteral("\t\n 42")), 42},
        {"plus sign", QVariant(QStringLiteral("+8")), 8},
        {"leading zeros", QVariant(QStringLiteral("00")), 0},
        {"zero-padded", QVariant(QStringLiteral("007")), 7},
        {"no digits", QVariant(QStringLiteral("abc")), 0},
        {"empty string", QVariant(QString()), 0},
        {"sign only", QVariant(QStringLiteral("-")), 0},
        {"two signs", QVariant(QStringLiteral("+-3")), 0},
        {"blank between sign and digits", QVariant(QStringLiteral("- 3")), 0},
        {"decimal string keeps the integer part", QVariant(QStringLiteral("12.9")), 12},
        {"non-ASCII digits are not digits", QVariant(QStringLiteral("\u0663")), 0},
        {"string overflow saturates", QVariant(QStringLiteral("99999999999999999999")), int64Max},
        {"negative string overflow saturates", QVariant(QStringLiteral("-99999999999999999999")), int64Min},
        {"INT64_MIN exactly", QVariant(QStringLiteral("-9223372036854775808")), int64Min},
        {"INT64_MAX exactly", QVariant(QStringLiteral("9223372036854775807")), int64Max},
        {"data", QVariant(QByteArray("7")), 0},
        {"dictionary", QVariant(QVariantMap{{QStringLiteral("a"), 1}}), 0},
        {"array", QVariant(QVariantList{1}), 0},
        {"date", QVariant(QDateTime::currentDateTimeUtc()), 0},
    };
    // The label is streamed into the failure message so the failing row can be named.
    for (const Case &c : cases)
        EXPECT_EQ(OSKValueReader::integerValue(c.value), c.expected) << c.label;
}

TEST(OSKValueReaderTest, IntValueSaturatesToThirtyTwoBits)
{
    // 5000000000 is above 2147483647, so intValue clamps it to the 32-bit maximum; the string and
    // real rows show intValue applies the same reading rules before narrowing, with -7.5
    // truncating to -7.
    EXPECT_EQ(OSKValueReader::intValue(QVariant(qint64(5000000000))), std::numeric_limits<int>::max());
    EXPECT_EQ(OSKValueReader::intValue(QVariant(QStringLiteral("-5000000000"))),
              std::numeric_limits<int>::min());
    EXPECT_EQ(OSKValueReader::intValue(QVariant(QStringLiteral("2147483647"))), 2147483647);
    EXPECT_EQ(OSKValueReader::intValue(QVariant(-7.5)), -7);
}

TEST(OSKValueReaderTest, NonZeroAndExactlyOneDiffer)
{
    struct Test
    {
        QVariant value;
        bool nonZero;
        bool exactlyOne;
    };
    // Both predicates go through the integer reading: 1.5 truncates to 1 and counts as exactly
    // one, 0.5 truncates to 0 and is neither, "x1" has no leading digits, and 2 and -1 are
    // non-zero but not one.
    const Test tests[] = {
        {QVariant(qint64(1)), true, true},
        {QVariant(qint64(2)), true, false},
        {QVariant(qint64(-1)), true, false},
        {QVariant(qint64(0)), false, false},
        {QVariant(true), true, true},
        {QVariant(QStringLiteral("1")), true, true},
        {QVariant(QStringLiteral("2")), true, false},
        {QVariant(QStringLiteral("x1")), false, false},
        {QVariant(1.5), true, true},
        {QVariant(0.5), false, false},
        {QVariant(), false, false},
    };
    for (const Test &t : tests) {
        EXPECT_EQ(OSKValueReader::isNonZero(t.value), t.nonZero) << t.value.toString().toStdString();
        EXPECT_EQ(OSKValueReader::isExactlyOne(t.value), t.exactlyOne) << t.value.toString().toStdString();
    }
}

TEST(OSKValueReaderTest, StringViewsReadLikeStrings)
{
    const QString text = QStringLiteral("hour 23:45");
    // The view starting at offset 5 is "23:45", so parsing stops at the colon and gives 23. The
    // view from offset 8 is "45". The whole view starts with letters and gives 0.
    EXPECT_EQ(OSKValueReader::integerValueOfString(QStringView(text).mid(5)), 23);
    EXPECT_EQ(OSKValueReader::integerValueOfString(QStringView(text).mid(8)), 45);
    EXPECT_EQ(OSKValueReader::integerValueOfString(QStringView(text)), 0);
}

} // namespace
