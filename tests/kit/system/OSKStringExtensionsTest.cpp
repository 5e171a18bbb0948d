/*
 * Tests the OSKStringExtensions helpers, each against a table of inputs and expected results:
 * tilde expansion to the home in the password database, random strings of lower-case letters,
 * substring checks that need a non-empty match, alias resolution that hands paths back unchanged,
 * and strict decoding of bytes in a given encoding. The tilde tests change HOME or the uid, so
 * HOME is put back at the end, and the uid change happens only in a forked child.
 */
#include "system/OSKStringExtensions.h"
#include "system/OSKRealHomeDirectory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

using namespace Qt::StringLiterals;

TEST(OSKStringExtensions, ExpandsALeadingTildeToTheRealHome)
{
    // Read before HOME is changed, so the expected values come from the password database and not
    // from the environment.
    const QString home = RealHomeDirectory();
    ASSERT_FALSE(home.isEmpty());
    // The home comes from the password database, never from the environment.
    const QByteArray savedHome = qgetenv("HOME");
    // With HOME pointing at a path that is not the home, any result built from the environment
    // fails every case below.
    qputenv("HOME", "/nowhere/else");

    // Only a tilde in first place is replaced, by home + "/", and the rest of the string is kept
    // as it is: "~/x" gives home + "//x", and "~bob/x" gives home + "/bob/x", so no other user's
    // home is looked up. A tilde anywhere else, even after a single space, is left alone, and a
    // null string stays null.
    const std::map<QString, QString> cases = {
        {u"~"_s, home + u"/"_s},   {u"~/x"_s, home + u"//x"_s},  {u"~bob/x"_s, home + u"/bob/x"_s},
        {u"~~"_s, home + u"/~"_s}, {u"/tmp/~x"_s, u"/tmp/~x"_s}, {u"a~"_s, u"a~"_s},
        {u" ~"_s, u" ~"_s},        {QString(), QString()},
    };
    // The streamed path names the failing case, since the map holds them in sorted order and not
    // in the order written.
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(OSKStringExtensions::expandTildeInPath(path), expected) << path.toStdString();

    // EXPECT failures do not return early, so HOME is always restored once it was changed; the
    // ASSERT above returns before HOME is touched.
    qputenv("HOME", savedHome);
}

// A process whose real uid has no password entry has no home to expand to. Changing the uid needs root
// and must not touch this process, hence a child.
TEST(OSKStringExtensions, LeavesThePathAloneWithoutAPasswordEntry)
{
    // setuid to an arbitrary uid succeeds only with root privileges.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can take on a uid without a password entry";
    // Counts upward from this uid until getpwuid finds no entry, so the child takes on a uid that
    // has no home.
    uid_t stranger = 54321;
    while (getpwuid(stranger))
        ++stranger;

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Only the child changes its uid, so the test process keeps its own.
    if (child == 0) {
        // Exit code 2 tells a failed setuid apart from a wrong answer.
        if (setuid(stranger) != 0)
            _exit(2);
        // _exit skips atexit handlers and static destructors, so the child ends without running
        // the test framework's cleanup; 0 means the path came back unchanged.
        _exit(OSKStringExtensions::expandTildeInPath(u"~/x"_s) == u"~/x"_s ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit status to check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: path was expanded, 2: setuid failed";
}

TEST(OSKStringExtensions, RandomStringsHaveTheLengthAskedFor)
{
    EXPECT_EQ(OSKStringExtensions::randomStringWithLength(3).size(), 3);
    EXPECT_TRUE(OSKStringExtensions::randomStringWithLength(0).isEmpty());
    // A negative length gives an empty string, the same as zero.
    EXPECT_TRUE(OSKStringExtensions::randomStringWithLength(-1).isEmpty());
}

// Each of the 25 letters should turn up about 1000 times in 25000; the bounds are far outside chance.
TEST(OSKStringExtensions, RandomStringsDrawUniformlyFromAToY)
{
    const QString text = OSKStringExtensions::randomStringWithLength(25000);
    ASSERT_EQ(text.size(), 25000);
    std::map<QChar, int> counts;
    for (QChar c : text)
        ++counts[c];
    // With the range check below, exactly 25 distinct characters means every letter from 'a' to
    // 'y' turns up and 'z' never does.
    EXPECT_EQ(counts.size(), 25u);
    for (const auto &[letter, count] : counts) {
        EXPECT_TRUE(letter >= u'a' && letter <= u'y') << int(letter.unicode());
        // Each count is binomial with p = 1/25: mean 1000 and standard deviation sqrt(25000 × 0.04
        // × 0.96) ≈ 31, so 700 and 1300 lie about 9.7 deviations away.
        EXPECT_GT(count, 700) << QString(letter).toStdString();
        EXPECT_LT(count, 1300) << QString(letter).toStdString();
    }
    // Two draws that agree would mean the generator is not random at all.
    EXPECT_NE(OSKStringExtensions::randomStringWithLength(32),
              OSKStringExtensions::randomStringWithLength(32));
}

TEST(OSKStringExtensions, ContainsNeedsANonEmptyMatch)
{
    // sensitive and insensitive are the expected results of contains and containsInsensitive for
    // the same pair.
    struct Case
    {
        QString receiver, other;
        bool sensitive, insensitive;
    };
    // An empty or null needle gives false in both modes, even against an empty receiver, and a
    // needle longer than the receiver gives false. Pairs that differ only in case match in the
    // insensitive mode alone.
    const Case cases[] = {
        {u"Tarnoly Agent.501"_s, u"Agent"_s, true, true},
        {u"Tarnoly Agent.501"_s, u"agent"_s, false, true},
        {u"tarnoly"_s, u"TARNOLY"_s, false, true},
        {u"abc"_s, u""_s, false, false},
        {u"abc"_s, QString(), false, false},
        {u""_s, u""_s, false, false},
        {u"ab"_s, u"abc"_s, false, false},
        {QString(), u"a"_s, false, false},
    };
    for (const Case &c : cases) {
        // Labels any failure with the pair, so the two checks below do not need their own
        // messages.
        SCOPED_TRACE(c.receiver.toStdString() + " / " + c.other.toStdString());
        EXPECT_EQ(OSKStringExtensions::contains(c.receiver, c.other), c.sensitive);
        EXPECT_EQ(OSKStringExtensions::containsInsensitive(c.receiver, c.other), c.insensitive);
    }
}

// Symbolic links are not aliases: a caller gets back the very path it gave, not its target.
TEST(OSKStringExtensions, AliasResolutionLeavesPathsAsGiven)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"real"_s));
    // QFile::link makes a symbolic link here, so "link" resolves to "real" on disk.
    ASSERT_TRUE(QFile::link(dir.filePath(u"real"_s), dir.filePath(u"link"_s)));
    const QString throughLink = dir.filePath(u"link"_s) + u"/file"_s;

    // Besides the link and a path through it, the list holds a path that does not exist, with a
    // doubled and a trailing slash, and a relative path with "./". Neither function cleans these
    // up or makes them absolute.
    for (const QString &path :
         {dir.filePath(u"link"_s), throughLink, u"/no/such//path/"_s, u"relative/./x"_s}) {
        EXPECT_EQ(OSKStringExtensions::resolveAlias(path), path);
        EXPECT_EQ(OSKStringExtensions::resolveContainedAliases(path), path);
    }
}

TEST(OSKStringExtensions, DecodesOnlyBytesValidForTheEncoding)
{
    using E = QStringConverter::Encoding;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        E encoding;
        // std::nullopt means the bytes must be refused as a whole, not decoded with replacement
        // characters.
        std::optional<QString> expected;
    };
    // Empty input decodes to an empty string and not to nullopt. The refused cases cover each
    // encoding's malformed forms, as the case names say. "utf32 big-endian mark" expects the plain
    // Utf32 encoding to take its byte order from a leading mark and to leave the mark out of the
    // result.
    const Case cases[] = {
        {"utf8", QByteArray("h\xC3\xA9llo"), E::Utf8, u"h\u00E9llo"_s},
        {"utf8 empty", QByteArray(), E::Utf8, u""_s},
        {"utf8 stray byte", QByteArray("ab\xFF"), E::Utf8, std::nullopt},
        {"utf8 cut short", QByteArray("ab\xC3"), E::Utf8, std::nullopt},
        {"utf8 overlong", QByteArray("\xC0\xAF"), E::Utf8, std::nullopt},
        {"utf8 surrogate", QByteArray("\xED\xA0\x80"), E::Utf8, std::nullopt},
        {"latin1", QByteArray("caf\xE9"), E::Latin1, u"caf\u00E9"_s},
        {"utf16le", QByteArray("a\0b\0", 4), E::Utf16LE, u"ab"_s},
        {"utf16be pair", QByteArray("\xD8\x3D\xDE\x00", 4), E::Utf16BE, u"\U0001F600"_s},
        {"utf16 odd length", QByteArray("a\0b", 3), E::Utf16LE, std::nullopt},
        {"utf16 lone high",
         QByteArray("\x00\xD8"
                    "a\0",
                    4),
         E::Utf16LE, std::nullopt},
        {"utf16 lone low", QByteArray("a\0\x00\xDC", 4), E::Utf16LE, std::nullopt},
        {"utf32le", QByteArray("\x00\xF6\x01\x00", 4), E::Utf32LE, u"\U0001F600"_s},
        {"utf32 big-endian mark", QByteArray("\0\0\xFE\xFF\0\0\0a", 8), E::Utf32, u"a"_s},
        {"utf32 beyond U+10FFFF", QByteArray("\x00\x00\x11\x00", 4), E::Utf32LE, std::nullopt},
        {"utf32 wraps to a pair", QByteArray("\x00\x00\x01\x04", 4), E::Utf32LE, std::nullopt},
        {"utf32 surrogate", QByteArray("\x00\xD8\x00\x00", 4), E::Utf32LE, std::nullopt},
        {"utf32 cut short", QByteArray("a\0\0\0b", 5), E::Utf32LE, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result = OSKStringExtensions::stringWithData(c.bytes, c.encoding);
        // ASSERT ends the whole test at the first mismatch, so *c.expected is never read when only
        // one side has a value.
        ASSERT_EQ(result.has_value(), c.expected.has_value());
        if (result) {
            EXPECT_EQ(*result, *c.expected);
        }
    }
}
