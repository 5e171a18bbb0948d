/*
 * Tests how OSKKeyManager builds 48-byte key records and posts them through a replaceable event
 * poster. The fake poster writes each open attempt and each posted record into a Journal owned by
 * the test. It can fail a set number of opens, so retrying and logging can be checked. The real
 * uinput poster is tried against a staged root, where the device is missing or is a plain file.
 * The fixture resets the manager's poster after each test.
 */
#include "system/OSKKeyManager.h"

#include "TemporaryRoot.h"
#include "foundation/OSKPaths.h"
#include "system/backends/OSKKeyEventPoster.h"
#include "system/backends/OSKUinputKeyEventPoster.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads bytes 2 and 3 of the record as a quint16 in the machine's byte order.
quint16 subtypeOf(const QByteArray &record)
{
    quint16 subtype = 0;
    std::memcpy(&subtype, record.constData() + 2, sizeof subtype);
    return subtype;
}

// Reads bytes 4 to 7 as the record's data word.
quint32 wordOf(const QByteArray &record)
{
    quint32 word = 0;
    std::memcpy(&word, record.constData() + 4, sizeof word);
    return word;
}

// Every byte but the subtype and the data word is zero.
bool restIsZero(const QByteArray &record)
{
    // Bytes 0 and 1 and everything from byte 8 onward must be zero; bytes 2 to 7 are checked by
    // the other helpers.
    for (int i = 0; i < record.size(); ++i)
        if ((i < 2 || i >= 8) && record.at(i) != 0)
            return false;
    return record.at(0) == 0 && record.at(1) == 0;
}

// Stands in for uinput, which would type into the machine that runs the tests.
class FakeKeyEventPoster : public OSKKeyEventPoster
{
public:
    // The journal belongs to the test, not to the poster. The test can still read it after the
    // poster has been handed to the manager as a unique_ptr.
    struct Journal
    {
        int opens = 0;
        int failOpens = 0;
        QList<QByteArray> records;
        QList<int> types;
    };
    explicit FakeKeyEventPoster(Journal *journal)
        : _journal(journal)
    {}
    tl::expected<void, QString> open() override
    {
        ++_journal->opens;
        // Each failed open uses up one of `failOpens`, so a later open succeeds.
        if (_journal->failOpens > 0) {
            --_journal->failOpens;
            return tl::unexpected(QStringLiteral("fake condition"));
        }
        _open = true;
        return {};
    }
    bool isOpen() const override { return _open; }
    // The manager reports this handle as its event driver, so 7 shows an open fake and -1 a closed
    // one.
    int handle() const override { return _open ? 7 : -1; }
    tl::expected<void, QString> post(int eventType, const QByteArray &record) override
    {
        _journal->types.append(eventType);
        _journal->records.append(record);
        return {};
    }

private:
    Journal *_journal;
    bool _open = false;
};

class OSKKeyManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The log file needs a parent folder in the staged root; the tests then read it back
        // through `log()`.
        ASSERT_TRUE(root.makeParent(OSKPaths::logFile));
    }
    // Drops the poster, whose journal lived on the finished test's stack, so no later test reaches
    // it.
    void TearDown() override { OSKKeyManager::setEventPoster(nullptr); }

    QByteArray log() const { return root.read(OSKPaths::logFile); }

    TemporaryRoot root;
};

} // namespace

TEST(OSKKeyManagerRecords, AuxKeyUsesTheLowEightBitsOfTheKeyCode)
{
    struct Case
    {
        quint32 keyCode;
        quint32 word;
    };
    // The word is the key code's low eight bits shifted left 16, ORed with 0x0A00. For example
    // 0xFFFFFF07 keeps 0x07, which gives 0x00070A00.
    for (const Case &c : {Case{255, 0x00FF0A00u}, Case{0x1FF, 0x00FF0A00u}, Case{0, 0x00000A00u},
                          Case{0xFFFFFF07u, 0x00070A00u}}) {
        SCOPED_TRACE(c.keyCode);
        const QByteArray record = OSKKeyManager::auxKeyRecord(c.keyCode);
        ASSERT_EQ(record.size(), 48);
        EXPECT_EQ(subtypeOf(record), 8);
        EXPECT_EQ(wordOf(record), c.word);
        EXPECT_TRUE(restIsZero(record));
    }
    // 0x1FF and 255 share their low eight bits, so the whole records are identical.
    EXPECT_EQ(OSKKeyManager::auxKeyRecord(255), OSKKeyManager::auxKeyRecord(0x1FF));
}

TEST(OSKKeyManagerRecords, SysDefinedKeyIsTheSubtypeAlone)
{
    for (const quint32 key : {7u, 0x10007u}) {
        const QByteArray record = OSKKeyManager::sysDefinedKeyRecord(key);
        ASSERT_EQ(record.size(), 48);
        EXPECT_EQ(subtypeOf(record), 7);
        EXPECT_EQ(wordOf(record), 0u);
        EXPECT_TRUE(restIsZero(record));
    }
}

TEST_F(OSKKeyManagerTest, OpensOnceAndPostsSystemDefinedEvents)
{
    FakeKeyEventPoster::Journal journal;
    OSKKeyManager::setEventPoster(std::make_unique<FakeKeyEventPoster>(&journal));

    EXPECT_TRUE(OSKKeyManager::postAuxKey(0x1FF));
    EXPECT_TRUE(OSKKeyManager::postSysDefinedKey(7));
    EXPECT_EQ(OSKKeyManager::eventDriver(), 7);

    EXPECT_EQ(journal.opens, 1);
    // Both kinds of record are posted with event type 14, and the aux key arrives already cut down
    // to 255.
    EXPECT_EQ(journal.types, (QList<int>{14, 14}));
    EXPECT_EQ(journal.records,
              (QList<QByteArray>{OSKKeyManager::auxKeyRecord(255), OSKKeyManager::sysDefinedKeyRecord(7)}));
    EXPECT_TRUE(log().isEmpty());
}

TEST_F(OSKKeyManagerTest, FailedOpeningIsLoggedAndTriedAgainNextTime)
{
    FakeKeyEventPoster::Journal journal;
    journal.failOpens = 1;
    OSKKeyManager::setEventPoster(std::make_unique<FakeKeyEventPoster>(&journal));

    EXPECT_FALSE(OSKKeyManager::postAuxKey(255));
    EXPECT_TRUE(journal.records.isEmpty());
    EXPECT_TRUE(log().contains("OSKKeyManager: fake condition failed")) << log().constData();

    // The failed open was not cached: the next post opens again and succeeds.
    EXPECT_TRUE(OSKKeyManager::postAuxKey(255));
    EXPECT_EQ(journal.opens, 2);
    EXPECT_EQ(journal.records.size(), 1);
}

// The staged root has no uinput device, so the real poster fails at its first step, and the caller goes on.
TEST_F(OSKKeyManagerTest, UinputMissingIsLoggedAndNotFatal)
{
    OSKKeyManager::setEventPoster(std::make_unique<OSKUinputKeyEventPoster>());

    EXPECT_EQ(OSKKeyManager::eventDriver(), -1);
    EXPECT_FALSE(OSKKeyManager::postAuxKey(255));
    const QByteArray expected = "OSKKeyManager: open(" + root.file(OSKPaths::uinputDevice).toUtf8() +
                                ") (No such file or directory) failed";
    // `eventDriver()` and `postAuxKey` each try to open and each log the failure, hence exactly
    // two lines.
    EXPECT_EQ(log().count(expected), 2) << log().constData();
}

TEST_F(OSKKeyManagerTest, UinputThatIsNoDeviceIsClosedAgain)
{
    // A plain empty file at the device path lets `open()` succeed. The first ioctl then fails, and
    // the poster must close the file again.
    ASSERT_TRUE(root.write(OSKPaths::uinputDevice, QByteArray()));
    OSKUinputKeyEventPoster poster;

    const tl::expected<void, QString> opened = poster.open();
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().startsWith(QStringLiteral("ioctl(UI_SET_EVBIT, EV_KEY)")))
        << qPrintable(opened.error());
    EXPECT_FALSE(poster.isOpen());
    EXPECT_EQ(poster.handle(), -1);
    EXPECT_FALSE(poster.post(14, OSKKeyManager::auxKeyRecord(255)));
}

TEST(OSKUinputKeyEventPoster, ScanCodeIsTheDataWordOrTheSubtype)
{
    // An aux record gives its data word; a system-defined record has a zero word, so its subtype
    // is used instead.
    EXPECT_EQ(OSKUinputKeyEventPoster::scanCode(OSKKeyManager::auxKeyRecord(255)), 0x00FF0A00u);
    EXPECT_EQ(OSKUinputKeyEventPoster::scanCode(OSKKeyManager::sysDefinedKeyRecord(7)), 7u);
}
