/*
 * Runs OSKPeerText, which escapes characters that could break or forge a log line, turns a lone
 * surrogate into U+FFFD and, when given a limit, cuts long text and notes its full length.
 */
#include "system/OSKPeerText.h"

#include <gtest/gtest.h>

TEST(OSKPeerText, EscapesWhatCouldForgeALine)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("setScheduleArray:"), QStringLiteral("setScheduleArray:")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QStringLiteral("a\\nb"),
         QStringLiteral("a\\\\nb")}, // a written escape stays distinct from a line feed
        {QStringLiteral("x") + QChar(0) + QString::fromUtf16(u"\u001b[2J\u007f\u0085\u2028\u2029"),
         QStringLiteral("x\\u0000\\u001b[2J\\u007f\\u0085\\u2028\\u2029")},
        {QString::fromUtf16(u"\u00e9t\u00e9 \U0001F600"), QString::fromUtf16(u"\u00e9t\u00e9 \U0001F600")},
        {QString(QChar(0xd800)) + QLatin1Char('a'), QString::fromUtf16(u"\ufffda")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OSKPeerText(c.text), c.expected) << qPrintable(c.text);
}

// 1 << 20 newlines is 1048576 characters, each escaped to two. The output stays within the limit
// plus the marker, and the marker gives the length before escaping.
TEST(OSKPeerText, CutsLongTextAndSaysHowLongItWas)
{
    const QString huge = QString(1 << 20, QLatin1Char('\n'));
    const QString shown = OSKPeerText(huge, 200);
    EXPECT_LE(shown.size(), 200 + 40);
    EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("\\n\\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("...[coupe, 1048576 caracteres]")))
        << qPrintable(shown.right(60));

    // Exactly the limit passes whole; a pair of surrogates is never split at the cut.
    EXPECT_EQ(OSKPeerText(QString(200, QLatin1Char('a')), 200), QString(200, QLatin1Char('a')));
    // Each smiley is two UTF-16 units, 4 in all. With a limit of 3, only the first pair is kept
    // rather than half of the second, and the length shown is 4.
    const QString smileys = QString::fromUtf16(u"\U0001F600\U0001F600");
    EXPECT_EQ(OSKPeerText(smileys, 3), QString::fromUtf16(u"\U0001F600...[coupe, 4 caracteres]"));
}
