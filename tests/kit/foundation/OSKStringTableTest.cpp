/*
 * Tests that OSKStringTable::fromData reads quoted `key = value;` text into a table of strings.
 * The first test checks that comments are skipped, escapes are decoded, unquoted keys work and a
 * lone key maps to itself. The second test checks that UTF-16 input with a byte order mark is
 * read. The third test checks that each malformed input gives an empty optional, while empty input
 * still gives a table.
 */
#include "foundation/OSKStringTable.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

TEST(OSKStringTable, ReadsEntriesEscapesAndComments)
{
    const QByteArray text = "/* header\n comment */\n"
                            "\"Cancel\" = \"Annuler\";\n"
                            "// line comment\n"
                            "\"Tab\\tand \\\"quote\\\"\" = \"a\\\\b\\n\\u00e9\";\n"
                            "Bare_Key = \"bare\";\n"
                            "\"Self\";\n"
                            "\"Unicode \xc3\xa9t\xc3\xa9\" = \"\xc3\xa9t\xc3\xa9\";";
    std::optional<OSKStringTable> table = OSKStringTable::fromData(text);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->size(), 5);
    EXPECT_EQ(table->value(QStringLiteral("Cancel")), QStringLiteral("Annuler"));
    EXPECT_EQ(table->value(QStringLiteral("Tab\tand \"quote\"")), QStringLiteral("a\\b\n\u00e9"));
    EXPECT_EQ(table->value(QStringLiteral("Bare_Key")), QStringLiteral("bare"));
    // A key followed directly by its semicolon, with no `= value`, reads back with itself as its
    // value.
    EXPECT_EQ(table->value(QStringLiteral("Self")), QStringLiteral("Self"));
    EXPECT_EQ(table->value(QStringLiteral("Unicode \u00e9t\u00e9")), QStringLiteral("\u00e9t\u00e9"));
    // value returns an optional, so an undeclared key gives no value at all rather than an empty
    // string.
    EXPECT_FALSE(table->value(QStringLiteral("Missing")).has_value());
}

TEST(OSKStringTable, ReadsUtf16WithItsByteOrderMark)
{
    // WriteBom puts a byte order mark before the encoded text, and fromData has to recognise it to
    // decode UTF-16 little-endian instead of UTF-8.
    QStringEncoder encoder(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    const QByteArray data = encoder.encode(QStringLiteral("\"Cancel\" = \"Annul\u00e9\";"));
    std::optional<OSKStringTable> table = OSKStringTable::fromData(data);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->value(QStringLiteral("Cancel")), QStringLiteral("Annul\u00e9"));
}

TEST(OSKStringTable, RefusesMalformedText)
{
    const QByteArray broken[] = {
        "\"Cancel\" = \"Annuler\"",  // no semicolon
        "\"Cancel\" = \"Annuler;",   // unterminated string
        "/* unterminated comment",   //
        "\"Cancel\" = ;",            // no value
        "= \"value\";",              // no key
        "\"A\" = \"\\u12\";",        // short escape
        "\"A\" = \"\xff\xfe\xfd\";", // not UTF-8
    };
    for (const QByteArray &text : broken)
        EXPECT_FALSE(OSKStringTable::fromData(text).has_value()) << text.constData();
    // An empty input is not a refusal: it yields a table with no entries.
    EXPECT_TRUE(OSKStringTable::fromData(QByteArray()).has_value()); // an empty table is a table
}
