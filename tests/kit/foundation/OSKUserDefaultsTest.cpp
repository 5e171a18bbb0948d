/*
 * Tests OSKUserDefaults, a key-value store kept per domain in a file under the suite's
 * configuration folder. One instance writes, removes and synchronizes values, and a fresh instance
 * on the same domain must read them back with their types. A second domain must not see those
 * keys. A store file with unreadable content must read as empty, report its error from
 * synchronize, and keep its bytes unchanged.
 */
#include "foundation/OSKUserDefaults.h"

#include "ConfigurationFolderTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The tests keep their defaults in a configuration folder of their own, one domain each. QSettings reads
// the folder once per process, hence one folder for the whole suite.
class OSKUserDefaultsTest : public ConfigurationFolderTest
{
protected:
    // Stops each test before any store is opened if the shared configuration folder was not set
    // up.
    void SetUp() override { ASSERT_FALSE(configurationFolder().isEmpty()); }
};

} // namespace

TEST_F(OSKUserDefaultsTest, KeepsValuesWithTheirTypesAcrossInstances)
{
    // A fixed UTC instant gives an exact value to compare the date against after the round trip.
    const QDateTime lastCheck(QDate(2026, 12, 10), QTime(8, 30, 0), Qt::UTC);
    {
        OSKUserDefaults defaults(QStringLiteral("com.tarnoly.test"));
        defaults.setObject(qint64(1), QStringLiteral("Locked"));
        defaults.setObject(lastCheck, QStringLiteral("Last Update Check"));
        // QSettings uses a slash as its group separator, so this key checks that a slash stays
        // part of one key and a list with mixed element types comes back intact.
        defaults.setObject(QVariantList{QStringLiteral("a"), true}, QStringLiteral("List/With Slash"));
        defaults.setObject(QStringLiteral("gone"), QStringLiteral("Removed"));
        // The key is removed before synchronizing, so the fresh instance must not find it either.
        defaults.removeObjectForKey(QStringLiteral("Removed"));
        // The block ends right after this, destroying the writer, so every value below has to come
        // back through a new instance.
        ASSERT_TRUE(defaults.synchronize());
        // The store file sits in a fixed subfolder of the test configuration folder, which the
        // corrupt-store test depends on to plant its file.
        EXPECT_TRUE(defaults.filePath().startsWith(configurationFolder() + QLatin1String("/Tarnoly/")));
    }
    OSKUserDefaults reread(QStringLiteral("com.tarnoly.test"));
    EXPECT_EQ(reread.objectForKey(QStringLiteral("Locked")), QVariant(qint64(1)));
    EXPECT_EQ(reread.objectForKey(QStringLiteral("Last Update Check")).toDateTime(), lastCheck);
    EXPECT_EQ(reread.objectForKey(QStringLiteral("List/With Slash")),
              QVariant(QVariantList{QStringLiteral("a"), true}));
    EXPECT_FALSE(reread.objectForKey(QStringLiteral("Removed")).isValid());
    // Another domain has a store of its own, so "Locked" written above is absent there.
    EXPECT_FALSE(OSKUserDefaults(QStringLiteral("com.tarnoly.other"))
                     .objectForKey(QStringLiteral("Locked"))
                     .isValid());
}

TEST_F(OSKUserDefaultsTest, ACorruptStoreReadsAsEmptyAndIsNotOverwrittenByReading)
{
    const QString folder = configurationFolder() + QLatin1String("/Tarnoly");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The domain name plus ".plist" in the same subfolder is the file the store opens for that
    // domain.
    QFile corrupt(folder + QLatin1String("/com.tarnoly.corrupt.plist"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("this is no property list");
    corrupt.close();

    OSKUserDefaults defaults(QStringLiteral("com.tarnoly.corrupt"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("Locked")).isValid());
    // The comparison of the file's bytes that follows shows that neither reading nor this failed
    // synchronize rewrote the damaged file.
    EXPECT_FALSE(defaults.synchronize()); // the store reports its format error
    ASSERT_TRUE(corrupt.open(QIODevice::ReadOnly));
    EXPECT_EQ(corrupt.readAll(), QByteArray("this is no property list"));
}
