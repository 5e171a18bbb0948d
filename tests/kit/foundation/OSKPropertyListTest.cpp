/*
 * Tests OSKPropertyList, which converts between QVariant values and property lists in XML text or
 * binary form, and reads and writes them as files. Helpers build binary lists byte by byte to
 * reach shapes the library's own writer never produces: very deep nesting, one object referenced
 * many times, and keys that hold a NUL. The tests check round trips and the types that come back,
 * date precision in each format, input from other writers, rejection of malformed and oversized
 * input, refusal to write values with no property-list form, and file writes that set the exact
 * mode, replace the old file whole or not at all, and refuse to go through a link or into a FIFO.
 */
#include "foundation/OSKPropertyList.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUrl>

#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using Format = OSKPropertyList::Format;

namespace {

// The strings given end in Z, which Qt::ISODateWithMs reads as UTC, so the results compare
// directly with decoded dates.
QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}

// A value with every type, nested containers, empty ones and non-ASCII text.
QVariant everyType()
{
    // The limits of qint64 and the largest quint64 test the edges of the integer encodings.
    // Unsigned must come back as ULongLong.
    return QVariantMap{
        {QStringLiteral("Integer"), qint64(42)},
        {QStringLiteral("Negative"), qint64(-7)},
        {QStringLiteral("Smallest"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("Largest"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("Unsigned"), std::numeric_limits<quint64>::max()},
        {QStringLiteral("Real"), 0.1},
        {QStringLiteral("True"), true},
        {QStringLiteral("False"), false},
        {QStringLiteral("Text"), QStringLiteral("Réveil à 7 h ✓ 日本 😀 <&>")},
        {QStringLiteral("Empty text"), QString()},
        {QStringLiteral("Date"), utc("2024-03-01T12:30:15Z")},
        {QStringLiteral("Data"), QByteArray("\x00\x01\xfe\xff", 4)},
        {QStringLiteral("Empty data"), QByteArray()},
        {QStringLiteral("Empty dictionary"), QVariantMap()},
        {QStringLiteral("Empty array"), QVariantList()},
        {QStringLiteral("Clé ✓"),
         QVariantList{qint64(1), QStringLiteral("two"),
                      QVariantMap{{QStringLiteral("deep"), QVariantList{QVariantList{}}}}}},
    };
}

// A binary list of nested one-element arrays, written by hand so that the depth is not limited by our
// own writer.
QByteArray nestedBinaryArrays(int depth)
{
    // Every list starts with the 8-byte header bplist00. Objects follow, then the offset table,
    // then a 32-byte trailer.
    QByteArray data("bplist00");
    QList<quint32> offsets;
    // Object i is placed at the current size and refers to object i + 1, and the last is an empty
    // array. For depth 2: objects at 8, 13 and 18, so the offset table starts at 19, and there are
    // three arrays in all. So depth + 1 arrays are nested.
    for (int i = 0; i <= depth; ++i) {
        offsets.append(quint32(data.size()));
        if (i == depth) {
            data.append(char(0xA0));
        } else {
            data.append(char(0xA1));
            // A reference is an index into the offset table, written as four big-endian bytes to
            // match the reference size in the trailer.
            const quint32 next = quint32(i + 1);
            for (int shift = 24; shift >= 0; shift -= 8)
                data.append(char((next >> shift) & 0xFF));
        }
    }
    // The offset table starts right after the last object, and each entry is a four-byte
    // big-endian offset.
    const quint64 table = quint64(data.size());
    for (quint32 offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            data.append(char((offset >> shift) & 0xFF));
    // The trailer: six unused bytes, the offset and reference sizes, then three 8-byte big-endian
    // fields for the object count, the index of the top object (0) and where the offset table
    // starts.
    data.append(QByteArray(6, '\0'));
    data.append(char(4)); // offset size
    data.append(char(4)); // reference size
    // These three fields complete the 32-byte trailer. Because every size is four bytes, depths of
    // up to hundreds of thousands still fit.
    for (quint64 field : {quint64(offsets.size()), quint64(0), table})
        for (int shift = 56; shift >= 0; shift -= 8)
            data.append(char((field >> shift) & 0xFF));
    return data;
}

// levels arrays, each holding the next one twice: a few hundred bytes that expand to 2^levels values.
QByteArray sharedBinaryArrays(int levels)
{
    // Offsets are stored in one byte each, so the whole list must stay under 256 bytes. At 40
    // levels the arrays take 8 + 40 × 3 = 128 bytes and the true value sits at 128.
    QByteArray data("bplist00");
    QList<char> offsets;
    for (int i = 0; i < levels; ++i) {
        offsets.append(char(data.size()));
        // Array i holds two one-byte references to object i + 1, so each level doubles the values
        // it stands for. 3 levels give 8 true values, 40 levels give 2^40.
        data.append(char(0xA2)).append(char(i + 1)).append(char(i + 1));
    }
    offsets.append(char(data.size()));
    data.append(char(0x09)); // true
    // The offset table starts at 129 bytes for 40 levels, and offsets.size() objects follow: one
    // per level and one for the true value.
    const char table = char(data.size());
    for (char offset : offsets)
        data.append(offset);
    // The offset and reference sizes are both one byte.
    data.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
    // The object count goes in the last byte of its 8-byte field, the next 8 bytes make the top
    // object 0, and the offset table's position goes in the last byte of the final field.
    data.append(QByteArray(7, '\0')).append(char(offsets.size()));
    data.append(QByteArray(8, '\0'));
    data.append(QByteArray(7, '\0')).append(table);
    return data;
}

// An array holding the same string of length characters references times.
QByteArray sharedBinaryString(quint16 references, quint16 length)
{
    // Writes a 16-bit value as two big-endian bytes, the reference and offset size used throughout
    // this list.
    auto twoBytes = [](quint16 value) {
        QByteArray bytes;
        return bytes.append(char(value >> 8)).append(char(value & 0xFF));
    };
    QByteArray data("bplist00");
    // The array's element count does not fit in its marker, so it follows the marker as a separate
    // two-byte integer. The string's length below is written the same way.
    data.append(char(0xAF)).append(char(0x11)).append(twoBytes(references));
    // Every element refers to object 1, the string, and object 0 is the array at offset 8.
    for (quint16 i = 0; i < references; ++i)
        data.append(twoBytes(1));
    // Example: for 3 references the array takes 4 + 3 × 2 bytes after the header, so the string
    // starts at 18. With 1000 characters the table starts at 1022, and about a thousand bytes
    // decode to 3000 characters.
    const auto stringOffset = quint16(data.size());
    data.append(char(0x5F)).append(char(0x11)).append(twoBytes(length)).append(QByteArray(length, 'x'));
    const auto table = quint16(data.size());
    // The offset table holds the array's offset (8) and the string's offset.
    data.append(twoBytes(8)).append(twoBytes(stringOffset));
    data.append(QByteArray(6, '\0')).append(char(2)).append(char(2));
    // Two objects, with the top object at index 0.
    data.append(QByteArray(7, '\0')).append(char(2)).append(QByteArray(8, '\0'));
    // The table's offset fills the last two bytes of the trailer's final field.
    data.append(QByteArray(6, '\0')).append(twoBytes(table));
    return data;
}

// An array that holds the one dictionary {"k": true} references times, with 4-byte references: a frame's
// worth of bytes for 250,000 of them.
QByteArray sharedBinaryDictionary(quint32 references)
{
    // The same layout as above with four-byte integers, because 250,000 references do not fit in
    // two bytes.
    auto fourBytes = [](quint32 value) {
        QByteArray bytes;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((value >> shift) & 0xFF));
        return bytes;
    };
    QByteArray data("bplist00");
    // Object 0 is the array, object 1 the dictionary, object 2 the key and object 3 the value.
    // Every element refers to object 1.
    data.append(char(0xAF)).append(char(0x12)).append(fourBytes(references));
    for (quint32 i = 0; i < references; ++i)
        data.append(fourBytes(1));
    const auto dictionary = quint32(data.size());
    // A dictionary with one entry, whose key is object 2 and whose value is object 3.
    data.append(char(0xD1)).append(fourBytes(2)).append(fourBytes(3));
    const auto key = quint32(data.size());
    data.append(char(0x51)).append('k');
    const auto value = quint32(data.size());
    data.append(char(0x09));
    const auto table = quint32(data.size());
    // The offset table lists the array at 8, then the dictionary, the key and the value.
    data.append(fourBytes(8)).append(fourBytes(dictionary)).append(fourBytes(key)).append(fourBytes(value));
    data.append(QByteArray(6, '\0')).append(char(4)).append(char(4));
    data.append(QByteArray(7, '\0')).append(char(4)).append(QByteArray(8, '\0'));
    // Four zero bytes and the four-byte table offset fill the trailer's final 8-byte field.
    data.append(QByteArray(4, '\0')).append(fourBytes(table));
    return data;
}

// The binary list {key: true}, with the two bytes of the key as given.
QByteArray binaryDictionaryWithKey(const QByteArray &key)
{
    QByteArray data("bplist00");
    // The objects at 8, 11 and 14 assume a marker byte and exactly two key bytes, so only a
    // two-byte key keeps the true value at its recorded offset.
    data.append("\xD1\x01\x02", 3).append(char(0x52)).append(key).append(char(0x09)); // objects at 8, 11, 14
    data.append("\x08\x0B\x0E", 3);                                                   // offset table at 15
    data.append(QByteArray(6, '\0')).append(char(1)).append(char(1));
    data.append(QByteArray(7, '\0')).append(char(3)).append(QByteArray(8, '\0'));
    data.append(QByteArray(7, '\0')).append(char(15));
    return data;
}

// Gives depth arrays nested inside the plist element. Depth 0 gives a plist with no value, which
// is rejected elsewhere in this file.
QByteArray nestedXmlArrays(int depth)
{
    return "<plist version=\"1.0\">" + QByteArray("<array>").repeated(depth) +
           QByteArray("</array>").repeated(depth) + "</plist>";
}

// Gives depth nested lists. The loop wraps depth − 1 times, so 1 gives a single empty list.
QVariant nestedVariantArrays(int depth)
{
    QVariant value = QVariantList();
    for (int i = 1; i < depth; ++i)
        value = QVariantList{value};
    return value;
}

// Unlike lstat, stat follows a link, so on a link this reports the mode of its target. Gives 0
// when the path cannot be read.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Writes the bytes unchanged, without OSKPropertyList, so tests can plant binary or junk files.
// Returns false when the file cannot be opened or the write is short.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // Gives an empty array both for an empty file and for one that cannot be opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets the process umask for the scope of a test.
class ScopedUmask
{
public:
    // umask returns the mask it replaces, and the destructor puts it back, even when a failed
    // assertion leaves the test early.
    explicit ScopedUmask(mode_t mask)
        : _previous(umask(mask))
    {}
    ~ScopedUmask() { umask(_previous); }

private:
    mode_t _previous;
};

TEST(OSKPropertyListTest, EveryTypeSurvivesBothFormats)
{
    const QVariant value = everyType();
    for (Format format : {Format::Xml, Format::Binary}) {
        const QByteArray encoded = OSKPropertyList::toData(value, format);
        ASSERT_FALSE(encoded.isEmpty());
        // Only the binary form starts with the bplist00 header, so the header shows which format
        // was written.
        EXPECT_EQ(encoded.startsWith("bplist00"), format == Format::Binary);
        const std::optional<QVariant> decoded = OSKPropertyList::fromData(encoded);
        ASSERT_TRUE(decoded.has_value());
        // The whole nested value compares equal after each round trip, empty containers and
        // non-ASCII text included.
        EXPECT_EQ(*decoded, value) << encoded.toStdString();

        const QVariantMap map = decoded->toMap();
        // The types, not only the values, must come back: integers as LongLong, the largest
        // unsigned value as ULongLong, and dates in UTC.
        EXPECT_EQ(map.value(QStringLiteral("Integer")).metaType().id(), QMetaType::LongLong);
        EXPECT_EQ(map.value(QStringLiteral("Unsigned")).metaType().id(), QMetaType::ULongLong);
        EXPECT_EQ(map.value(QStringLiteral("Real")).metaType().id(), QMetaType::Double);
        EXPECT_EQ(map.value(QStringLiteral("True")).metaType().id(), QMetaType::Bool);
        EXPECT_EQ(map.value(QStringLiteral("Date")).toDateTime().timeSpec(), Qt::UTC);
    }
}

TEST(OSKPropertyListTest, TopLevelScalarsAndOtherQtTypes)
{
    const QVariant scalars[] = {QVariant(qint64(5)), QVariant(QStringLiteral("alone")), QVariant(true),
                                QVariant(QByteArray("x"))};
    // A list whose top level is a scalar round-trips in both formats, not only dictionaries and
    // arrays.
    for (const QVariant &scalar : scalars)
        for (Format format : {Format::Xml, Format::Binary})
            EXPECT_EQ(OSKPropertyList::fromData(OSKPropertyList::toData(scalar, format)), scalar);

    // Plain ints, string lists and hashes are written as their property-list counterparts.
    const QVariantHash hash{{QStringLiteral("n"), int(3)},
                            {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}}};
    // The int comes back as qint64, the string list as a list of variants, and the hash as a map.
    const QVariantMap expected{
        {QStringLiteral("n"), qint64(3)},
        {QStringLiteral("names"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}}};
    // With no format given, toData still gives a list that fromData reads.
    EXPECT_EQ(OSKPropertyList::fromData(OSKPropertyList::toData(hash)), QVariant(expected));
}

TEST(OSKPropertyListTest, DatePrecisionDependsOnTheFormat)
{
    // Text lists keep whole seconds (rounded down, also before 2001); binary ones keep milliseconds.
    const struct
    {
        const char *date;
        const char *xml;
    } cases[] = {
        {"2024-03-01T12:30:15.250Z", "2024-03-01T12:30:15.000Z"},
        {"2000-12-31T23:59:55.250Z", "2000-12-31T23:59:55.000Z"},
        {"1970-01-01T00:00:00.999Z", "1970-01-01T00:00:00.000Z"},
        {"2001-01-01T00:00:00.001Z", "2001-01-01T00:00:00.000Z"},
    };
    // Each case is checked in both formats. For example 1970-01-01T00:00:00.999Z keeps its
    // milliseconds in binary but reads back as 00:00:00.000 from text.
    for (const auto &c : cases) {
        const QVariant date(utc(c.date));
        EXPECT_EQ(OSKPropertyList::fromData(OSKPropertyList::toData(date, Format::Binary)), date) << c.date;
        EXPECT_EQ(OSKPropertyList::fromData(OSKPropertyList::toData(date, Format::Xml)), QVariant(utc(c.xml)))
            << c.date;
    }
    // Time zones are kept as the instant they name.
    const QDateTime zoned(QDate(2024, 6, 1), QTime(9, 0), QTimeZone("Europe/Paris"));
    // 09:00 in Paris on 1 June is summer time, UTC+2, so the instant read back is 07:00 UTC.
    EXPECT_EQ(OSKPropertyList::fromData(OSKPropertyList::toData(zoned))->toDateTime(),
              utc("2024-06-01T07:00:00Z"));
}

TEST(OSKPropertyListTest, ReadsListsWrittenElsewhere)
{
    // Text with an XML declaration, a DOCTYPE, a comment, tabs, CDATA and an entity, all of which
    // the reader must accept.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<!-- written by hand -->
<dict>
	<key>Check Updates</key>
	<integer>1</integer>
	<key>Show In Menu Bar</key>
	<true/>
	<key>Schedule Array</key>
	<array>
		<dict>
			<key>Action Hour</key>
			<string>7</string>
			<key>Note</key>
			<string><![CDATA[a<b]]> &amp; Déjà</string>
		</dict>
	</array>
	<key>Blob</key>
	<data>AAH/</data>
	<key>Stamp</key>
	<date>2024-03-01T12:30:15Z</date>
	<key>Ratio</key>
	<real>-2.5</real>
</dict>
</plist>
)";
    const QVariantMap expectedXml{
        {QStringLiteral("Check Updates"), qint64(1)},
        {QStringLiteral("Show In Menu Bar"), true},
        {QStringLiteral("Schedule Array"),
         QVariantList{QVariantMap{{QStringLiteral("Action Hour"), QStringLiteral("7")},
                                  {QStringLiteral("Note"), QStringLiteral("a<b & Déjà")}}}},
        {QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("Stamp"), utc("2024-03-01T12:30:15Z")},
        {QStringLiteral("Ratio"), -2.5},
    };
    // The integer comes back as qint64, the string 7 stays a string, the CDATA and the entity join
    // into one string, and the data element is decoded from base64.
    EXPECT_EQ(OSKPropertyList::fromData(xml), QVariant(expectedXml));

    // The same kind of dictionary as another writer encodes it in binary, with a fractional date,
    // a negative 8-byte integer and UTF-16 text.
    const QByteArray binary = QByteArray::fromHex(
        "62706c6973743030d80102030405060708090a0b0c0d0e1b1c54426c6f625d436865636b2055706461746573584e6567"
        "61746976655d50726566732056657273696f6e55526174696f5e5363686564756c652041727261795f101053686f7720"
        "496e204d656e7520426172555374616d70430001ff100113ffffffffffffffd610f1233fe0000000000000a10fd41011"
        "121314151a0a5b416374696f6e20486f75725f1011416374696f6e20506172616d65746572735b416374696f6e205479"
        "70655f1010416374697665204f6e204d6f6e6461795137d2161718195f101244656c6179206265666f726520616c6572"
        "74544e6f7465101e69004400e9006a00e0002000760075002027135f1018636f6d2e7461726e6f6c792e706c7567696e"
        "2e536c656570093341c5c900eba0000000080019001e002c0035004300490058006b00710075007700800082008b008d"
        "009600a200b600c200d500d700dc00f100f600f8010b012601270000000000000201000000000000001d000000000000"
        "00000000000000000130");
    const QVariantMap expectedBinary{
        {QStringLiteral("Blob"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("Check Updates"), qint64(1)},
        {QStringLiteral("Negative"), qint64(-42)},
        {QStringLiteral("Prefs Version"), qint64(241)},
        {QStringLiteral("Ratio"), 0.5},
        {QStringLiteral("Schedule Array"),
         QVariantList{QVariantMap{{QStringLiteral("Action Hour"), QStringLiteral("7")},
                                  {QStringLiteral("Action Parameters"),
                                   QVariantMap{{QStringLiteral("Delay before alert"), qint64(30)},
                                               {QStringLiteral("Note"), QStringLiteral("Déjà vu ✓")}}},
                                  {QStringLiteral("Action Type"), QStringLiteral("com.tarnoly.plugin.Sleep")},
                                  {QStringLiteral("Active On Monday"), qint64(1)}}}},
        {QStringLiteral("Show In Menu Bar"), true},
        {QStringLiteral("Stamp"), utc("2024-03-01T12:30:15.250Z")},
    };
    // The whole dictionary must match, including the fractional seconds of the date, which binary
    // lists keep.
    EXPECT_EQ(OSKPropertyList::fromData(binary), QVariant(expectedBinary));

    // Keyed-archive UIDs read as the dictionary that their text form is.
    const QByteArray uid =
        QByteArray::fromHex("62706c6973743030a1018007080a000000000000010100000000000000020000000000"
                            "000000000000000000000c");
    const QVariantList expectedUid{QVariantMap{{QStringLiteral("CF$UID"), qint64(7)}}};
    // The top-level array holds one dictionary whose CF$UID key gives the number.
    EXPECT_EQ(OSKPropertyList::fromData(uid), QVariant(expectedUid));
}

TEST(OSKPropertyListTest, RejectsWhatIsNotAPropertyList)
{
    const QByteArray valid = OSKPropertyList::toData(everyType(), Format::Binary);
    // The inputs are: nothing; plain text; mismatched tags; a plist element with no value; a bare
    // header; a binary list one byte short; and a binary list whose middle is cut away but whose
    // last 32 bytes are kept. That last one keeps the 32-byte trailer whole while its offsets
    // point into the wrong bytes.
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("just some text"),
        QByteArray("<plist version=\"1.0\"><dict><key>a</key></array></plist>"),
        QByteArray("<plist version=\"1.0\"></plist>"),
        QByteArray("bplist00"),
        valid.left(valid.size() - 1),
        valid.left(valid.size() / 2) + valid.right(32),
        QByteArray("\x00\x01\x02\x03", 4),
    };
    for (const QByteArray &input : inputs)
        EXPECT_FALSE(OSKPropertyList::fromData(input).has_value()) << input.toHex().toStdString();
}

TEST(OSKPropertyListTest, HostileShapesFailWithoutCrashing)
{
    const int limit = OSKPropertyList::maximumDepth;
    // nestedBinaryArrays(limit − 1) nests limit arrays, which is allowed. One more array is
    // rejected, and a depth of 200000 is rejected instead of exhausting the stack.
    EXPECT_TRUE(OSKPropertyList::fromData(nestedBinaryArrays(limit - 1)).has_value());
    EXPECT_FALSE(OSKPropertyList::fromData(nestedBinaryArrays(limit)).has_value());
    EXPECT_FALSE(OSKPropertyList::fromData(nestedBinaryArrays(200000)).has_value());

    // In text, limit arrays pass and limit + 1 fail, so both formats allow the same depth.
    EXPECT_TRUE(OSKPropertyList::fromData(nestedXmlArrays(limit)).has_value());
    EXPECT_FALSE(OSKPropertyList::fromData(nestedXmlArrays(limit + 1)).has_value());
    EXPECT_FALSE(OSKPropertyList::fromData(nestedXmlArrays(2000000)).has_value());
    // Closing tags hidden where the parser does not see them do not lower the count.
    const QByteArray hidden = "<plist version=\"1.0\">" +
                              QByteArray("<array><!-- </array> --><?pi </array>?>").repeated(limit + 1) +
                              QByteArray("</array>").repeated(limit + 1) + "</plist>";
    EXPECT_FALSE(OSKPropertyList::fromData(hidden).has_value());

    // libplist 2.2 would fail an assertion on reading a key that holds a NUL.
    EXPECT_EQ(OSKPropertyList::fromData(binaryDictionaryWithKey("ab")),
              QVariant(QVariantMap{{QStringLiteral("ab"), true}}));
    // A key that holds a NUL is rejected, not cut short at the NUL.
    EXPECT_FALSE(OSKPropertyList::fromData(binaryDictionaryWithKey(QByteArray("a\0", 2))).has_value());
    // The explicit length of 49 keeps the NUL and the text after it in the array.
    EXPECT_FALSE(
        OSKPropertyList::fromData(QByteArray("<plist><dict><key>a\0b</key><true/></dict></plist>", 49))
            .has_value());

    // Shared containers may not multiply a small list into billions of values.
    EXPECT_TRUE(OSKPropertyList::fromData(sharedBinaryArrays(3)).has_value());
    // 40 levels would stand for 2^40 values from 160 bytes.
    EXPECT_FALSE(OSKPropertyList::fromData(sharedBinaryArrays(40)).has_value());
    const std::optional<QVariant> fewCopies = OSKPropertyList::fromData(sharedBinaryString(3, 1000));
    ASSERT_TRUE(fewCopies.has_value());
    // The last of three references reads as the full 1000-character string.
    EXPECT_EQ(fewCopies->toList().value(2), QVariant(QString(1000, u'x')));
    // 20000 references to a 60000-character string come to 1.2 billion characters from about 100
    // KB of input.
    EXPECT_FALSE(OSKPropertyList::fromData(sharedBinaryString(20000, 60000)).has_value());
    // A copy of a container costs far more than the reference that makes it: a few copies pass, a frame
    // full of them does not, though it holds fewer values than bytes.
    const std::optional<QVariant> fewDictionaries = OSKPropertyList::fromData(sharedBinaryDictionary(3));
    ASSERT_TRUE(fewDictionaries.has_value());
    EXPECT_EQ(fewDictionaries->toList().value(2), QVariant(QVariantMap{{QStringLiteral("k"), true}}));
    // 250,000 copies of the dictionary from about 1 MB of input are rejected, though that is fewer
    // values than bytes.
    EXPECT_FALSE(OSKPropertyList::fromData(sharedBinaryDictionary(250000)).has_value());
    // Our own writer shares strings and numbers between containers, never containers: a long schedule
    // of look-alike entries reads back.
    QVariantList entries;
    // 20000 maps that look alike must not trip the guard against shared containers, because the
    // writer gives each container its own object.
    for (int i = 0; i < 20000; ++i)
        entries.append(QVariantMap{{QStringLiteral("Days"), qint64(127)},
                                   {QStringLiteral("Enabled"), true},
                                   {QStringLiteral("Action"), QStringLiteral("Sleep")}});
    const QByteArray written = OSKPropertyList::toData(entries, Format::Binary);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(OSKPropertyList::fromData(written), QVariant(entries));

    // The writer allows the same depth as the reader: limit levels are written and limit + 1 are
    // refused. A depth of 100000 is refused instead of overflowing the stack.
    EXPECT_FALSE(OSKPropertyList::toData(nestedVariantArrays(limit)).isEmpty());
    EXPECT_TRUE(OSKPropertyList::toData(nestedVariantArrays(limit + 1)).isEmpty());
    EXPECT_TRUE(OSKPropertyList::toData(nestedVariantArrays(100000), Format::Binary).isEmpty());
}

TEST(OSKPropertyListTest, UnrepresentableValuesGiveNothing)
{
    // Each value lacks a property-list form: no value, a date without a time, a URL, an invalid
    // date-time, a date too early, text or a key holding a NUL, and a list with one invalid
    // element. That one element is enough to refuse the whole list.
    const QVariant values[] = {
        QVariant(),
        QVariant(QDate(2024, 1, 1)),
        QVariant(QUrl(QStringLiteral("https://example.org"))),
        QVariant(QDateTime()),
        QVariant(utc("1900-01-01T00:00:00Z")), // beyond the 32-bit seconds of libplist 2.2 dates
        QVariant(QString::fromUtf16(u"cut\0short", 9)),
        QVariant(QVariantMap{{QString::fromUtf16(u"key\0", 4), 1}}),
        QVariant(QVariantList{1, QVariant()}),
    };
    for (const QVariant &value : values) {
        // Both formats must refuse, giving an empty array, not a partial encoding.
        EXPECT_TRUE(OSKPropertyList::toData(value, Format::Xml).isEmpty()) << value.typeName();
        EXPECT_TRUE(OSKPropertyList::toData(value, Format::Binary).isEmpty()) << value.typeName();
    }
}

TEST(OSKPropertyListTest, FilesRoundTripAndReadBothFormats)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("com.tarnoly.plist"));
    // With default options the file is written as XML text, as the check on its first bytes shows.
    ASSERT_TRUE(OSKPropertyList::writeFile(everyType(), path, {}));
    EXPECT_TRUE(readBytes(path).startsWith("<?xml"));
    EXPECT_EQ(OSKPropertyList::readFile(path), everyType());
    EXPECT_EQ(OSKPropertyList::readDictionary(path), everyType().toMap());

    const QString binaryPath = dir.filePath(QStringLiteral("binary.plist"));
    ASSERT_TRUE(writeBytes(binaryPath, OSKPropertyList::toData(everyType(), Format::Binary)));
    // readFile tells the format from the bytes, not from the name.
    EXPECT_EQ(OSKPropertyList::readFile(binaryPath), everyType());

    const QString arrayPath = dir.filePath(QStringLiteral("array.plist"));
    // readFile accepts any top-level value, while readDictionary gives nothing when the top level
    // is not a dictionary.
    ASSERT_TRUE(
        OSKPropertyList::writeFile(QVariantList{1, 2}, arrayPath, {.atomically = false, .permissions = {}}));
    EXPECT_TRUE(OSKPropertyList::readFile(arrayPath).has_value());
    EXPECT_FALSE(OSKPropertyList::readDictionary(arrayPath).has_value());

    const QString junkPath = dir.filePath(QStringLiteral("junk.plist"));
    ASSERT_TRUE(writeBytes(junkPath, "not a property list\n"));
    EXPECT_FALSE(OSKPropertyList::readFile(junkPath).has_value());
    // A missing file and a file that is not a property list both give nothing.
    EXPECT_FALSE(OSKPropertyList::readFile(dir.filePath(QStringLiteral("missing.plist"))).has_value());
    // A device without end stops at the size limit instead of filling memory.
    EXPECT_FALSE(OSKPropertyList::readFile(QStringLiteral("/dev/zero")).has_value());
}

TEST(OSKPropertyListTest, WritesSetTheExactModeWhateverTheUmask)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A mask of 077 would strip all group and other bits, so modes such as 0644 and 0666 can only
    // appear if writeFile sets the mode itself.
    const ScopedUmask mask(077);
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    const QVariantMap prefs{{QStringLiteral("Check Updates"), 1}};

    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, path, {.atomically = true, .permissions = 0644}));
    EXPECT_EQ(modeOf(path), mode_t(0644));
    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, path, {.atomically = true, .permissions = 0640}));
    EXPECT_EQ(modeOf(path), mode_t(0640));
    // The exact mode holds for the non-atomic write too, which writes the existing file in place.
    ASSERT_TRUE(OSKPropertyList::writeFile(prefs, path, {.atomically = false, .permissions = 0666}));
    EXPECT_EQ(modeOf(path), mode_t(0666));
    EXPECT_EQ(OSKPropertyList::readDictionary(path), prefs);
    // Only these files are in the folder: no temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("prefs.plist")});
}

TEST(OSKPropertyListTest, FailedWritesReportFalseAndKeepTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    const QVariantMap old{{QStringLiteral("Old"), 1}};
    ASSERT_TRUE(OSKPropertyList::writeFile(old, path, {}));
    const QByteArray before = readBytes(path);

    // Three failures: the folder does not exist, the value has no property-list form, and
    // /dev/full fails every write.
    EXPECT_FALSE(OSKPropertyList::writeFile(old, dir.filePath(QStringLiteral("missing/prefs.plist")), {}));
    EXPECT_FALSE(OSKPropertyList::writeFile(QVariant(QDate(2024, 1, 1)), path, {}));
    EXPECT_FALSE(OSKPropertyList::writeFile(old, QStringLiteral("/dev/full"),
                                            {.atomically = false, .permissions = {}}));

    // A write that fails halfway (here at the file-size limit, which holds for root too) leaves the
    // old file whole when atomic.
    const QVariantMap large{{QStringLiteral("Large"), QByteArray(256 * 1024, 'x')}};
    // Lowering the soft file-size limit to 4096 bytes makes a write of 256 KB fail partway.
    rlimit previous = {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Passing the limit raises SIGXFSZ, which would end the process. With the signal ignored, the
    // write fails instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = OSKPropertyList::writeFile(large, path, {}).has_value();
    // The limit and the handler are restored before any check, so a failed check cannot leave them
    // in place.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(written);
    // The old bytes are untouched, and the list of files shows that no temporary file from the
    // failed attempt is left.
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("prefs.plist")});
}

TEST(OSKPropertyListTest, WritesNeverGoThroughALinkOrIntoAFifo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    const QVariantMap prefs{{QStringLiteral("New"), 1}};
    // Each pass rewrites the target with known bytes and mode 0600, puts a link to it at the path,
    // and removes the link at the end.
    for (const bool atomically : {true, false}) {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("precious");
        file.close();
        ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
        ASSERT_TRUE(QFile::link(target, path));

        const auto written =
            OSKPropertyList::writeFile(prefs, path, {.atomically = atomically, .permissions = 0666});
        ASSERT_FALSE(written) << atomically;
        // Refused, not a general failure, tells the caller that the path itself was not
        // acceptable.
        EXPECT_EQ(written.error(), OSKPropertyList::WriteFailure::Refused);
        EXPECT_EQ(readBytes(target), QByteArray("precious"));
        EXPECT_EQ(modeOf(target), mode_t(0600));
        EXPECT_TRUE(QFileInfo(path).isSymLink());
        ASSERT_TRUE(QFile::remove(path));
    }
    // A FIFO would hold a writer that waits for a reader for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The write is refused at once, instead of blocking until a reader opens the FIFO.
    const auto intoFifo = OSKPropertyList::writeFile(prefs, path, {.atomically = false, .permissions = {}});
    ASSERT_FALSE(intoFifo);
    EXPECT_EQ(intoFifo.error(), OSKPropertyList::WriteFailure::Refused);
}

TEST(OSKPropertyListTest, ReadOnlyFolderRefusesTheWrite)
{
    // Permission checks do not apply to root, so the folder below would not stop the write.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; this needs an ordinary user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("prefs.plist"));
    ASSERT_TRUE(OSKPropertyList::writeFile(QVariantMap{{QStringLiteral("Old"), 1}}, path, {}));
    const QByteArray before = readBytes(path);
    // With read and search but no write permission on the folder, no file can be created, renamed
    // or removed in it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(OSKPropertyList::writeFile(QVariantMap{{QStringLiteral("New"), 2}}, path, {}));
    // Write permission is given back so that QTemporaryDir can remove the folder when the test
    // ends.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(readBytes(path), before);
}

} // namespace
