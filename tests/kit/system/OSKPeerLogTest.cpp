/*
 * Runs OSKPeerLog, which writes lines about a peer's uid into the root's log file. Peer text is
 * escaped and cut so that each call stays one line. Each uid gets linesPerWindow lines per
 * windowMs, and logHeldCounts later reports the lines that were held back as a count. The clock is
 * the lambda given to the constructor, which returns _now, so the tests move time by changing
 * _now.
 */
#include "system/OSKPeerLog.h"

#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

class OSKPeerLogTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_root.makeParent(OSKPaths::logFile)); }
    QStringList lines() const
    {
        return QString::fromUtf8(_root.read(OSKPaths::logFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    TemporaryRoot _root;
    qint64 _now = 0;
    OSKPeerLog _log{[this] {
        return _now;
    }};
};

} // namespace

TEST_F(OSKPeerLogTest, MakesEveryTextAndValueOfAPeerFitForOneLine)
{
    const QString forged = QStringLiteral("x\nJan 01 00:00:00 (1 - 1 - 0 - Daemon): forged").repeated(20000);
    const QVariantMap value{{QStringLiteral("key"), forged}};
    _log.log(503, "Requete %@ refusee (uid: %lld) : %@ %@ %d", forged, qint64(503), value, "a\tb", 7);
    const QStringList written = lines();
    ASSERT_EQ(written.size(), 1);
    EXPECT_LT(written[0].size(), 700) << qPrintable(written[0]);
    EXPECT_TRUE(written[0].contains(QStringLiteral("caracteres] refusee (uid: 503) : ")))
        << qPrintable(written[0]);
    EXPECT_TRUE(written[0].endsWith(QStringLiteral(" a\\tb 7"))) << qPrintable(written[0]);
}

// After 1000 lines from uid 503, only linesPerWindow are written, and uid 504 still gets its own
// line. Since 990 are reported held, linesPerWindow here is 10.
TEST_F(OSKPeerLogTest, GivesEachUserAFewLinesAMinuteAndThenACount)
{
    for (int i = 0; i < 1000; ++i)
        _log.log(503, "Requete %@ refusee (uid: %lld)", QStringLiteral("uninstall"), qint64(503));
    _log.log(504, "Requete %@ refusee (uid: %lld)", QStringLiteral("uninstall"), qint64(504));
    ASSERT_EQ(lines().size(), OSKPeerLog::linesPerWindow + 1);
    EXPECT_TRUE(lines().last().endsWith(QStringLiteral("(uid: 504)")));

    // The count comes only once the window has passed, and it names the uid.
    _log.logHeldCounts();
    EXPECT_EQ(lines().size(), OSKPeerLog::linesPerWindow + 1) << "no count before the minute is over";
    _now += OSKPeerLog::windowMs;
    _log.logHeldCounts();
    ASSERT_EQ(lines().size(), OSKPeerLog::linesPerWindow + 2);
    EXPECT_TRUE(
        lines().last().endsWith(QStringLiteral(" 990 autres requetes refusees en une minute (uid: 503)")))
        << qPrintable(lines().last());
}
