#include "update/TLUserAgentUpdateChecks.h"

#include "ConfigurationFolderTest.h"
#include "TemporaryRoot.h"
#include "TestUpdateServer.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "foundation/OSKUserDefaults.h"
#include "system/backends/OSKNetworkReachability.h"
#include "update/TLUpdateChecker.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

#include <deque>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 hour = 3600;
constexpr qint64 day = 24 * hour;
const QDateTime start(QDate(2026, 12, 10), QTime(9, 0), Qt::UTC);

// A checker whose answers the test lists in advance; it notes where and in which order it runs.
class ScriptedChecker : public TLUpdateCheckerProtocol
{
public:
    struct Answer
    {
        bool reached = true;
        std::optional<QString> version;
    };

    bool updateLatestVersionDictionary() override
    {
        const QMutexLocker locker(&_lock);
        threads.append(QThread::currentThread()->objectName());
        const Answer answer = answers.empty() ? Answer{} : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (answer.reached)
            _stored = answer.version;
        ++checks;
        return answer.reached;
    }
    std::optional<QString> latestVersion() const override { return _stored; }
    std::optional<QUrl> latestVersionURL() const override
    {
        return _stored ? std::optional<QUrl>(QUrl(u"https://tarnoly.example/get/"_s + *_stored))
                       : std::nullopt;
    }

    std::deque<Answer> answers;
    int checks = 0;
    QStringList threads;

private:
    mutable QMutex _lock;
    std::optional<QString> _stored;
};

// Records what the agent would show, and on which thread.
class RecordingPresenter
{
public:
    void showSimplePanelWithMessage(const QString &messageKey)
    {
        shown.append(messageKey);
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    }
    void showUpdatePanel(const QString &version, const std::optional<QUrl> &downloadURL)
    {
        shown.append(u"update "_s + version + u" "_s + downloadURL.value_or(QUrl()).toString());
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
    }

    QStringList shown;
    bool onMainThread = true;
};

// The agent's defaults live in a configuration folder of the suite (QSettings reads it once per process),
// one domain per test.
class TLUserAgentUpdateChecksTest : public ConfigurationFolderTest
{
protected:
    QString domain() const
    {
        return u"com.tarnoly.test."_s +
               QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    std::unique_ptr<TLUserAgentUpdateChecks> makeChecks(TLUpdateCheckerProtocol *checker)
    {
        TLUserAgentUpdateChecks::Environment environment;
        environment.checker = checker;
        environment.defaults = &_defaults;
        environment.showSimplePanel = [this](const QString &key) {
            _presenter.showSimplePanelWithMessage(key);
        };
        environment.showUpdatePanel = [this](const QString &version, const std::optional<QUrl> &url) {
            _presenter.showUpdatePanel(version, url);
        };
        environment.clock = [this] {
            return _now;
        };
        return std::make_unique<TLUserAgentUpdateChecks>(environment);
    }

    void setLastCheck(const QVariant &date)
    {
        _defaults.setObject(date, TLUserAgentUpdateChecks::lastUpdateCheckKey);
        ASSERT_TRUE(_defaults.synchronize());
    }

    OSKUserDefaults _defaults{domain()};
    RecordingPresenter _presenter;
    QDateTime _now = start;
};

} // namespace

TEST_F(TLUserAgentUpdateChecksTest, ATickChecksOnlyOnceTheFrequencysIntervalHasPassed)
{
    struct Case
    {
        qint64 frequency;
        std::optional<qint64> lastCheckAgo; // none: no date stored
        bool checks;
    };
    const Case cases[] = {
        {0, 23 * hour, false},   {0, day, false},         {0, day + 1, true},   {1, 6 * day, false},
        {1, 7 * day + 1, true},  {2, 29 * day, false},    {2, 30 * day, false}, {2, 30 * day + 1, true},
        {0, std::nullopt, true}, {2, std::nullopt, true}, {7, 1, true},         {-1, 0, true},
        {0, -hour, true}, // a last check ahead of the clock, which was set back
    };
    for (const Case &c : cases) {
        ScriptedChecker checker;
        auto checks = makeChecks(&checker);
        setLastCheck(c.lastCheckAgo ? QVariant(_now.addSecs(-*c.lastCheckAgo)) : QVariant());
        checks->checkUpdatesManually(false, c.frequency);
        ASSERT_TRUE(checks->waitForChecks(30000));
        EXPECT_EQ(checker.checks, c.checks ? 1 : 0)
            << "frequency " << c.frequency << ", last check " << c.lastCheckAgo.value_or(-1) << " s ago";
    }
}

TEST_F(TLUserAgentUpdateChecksTest, EverySuccessfulContactMovesTheLastCheckOnAtOnce)
{
    ScriptedChecker checker;
    auto checks = makeChecks(&checker);
    setLastCheck(start.addSecs(-23 * hour));

    // Daily: the ticks of the next hour do nothing, the first one past the day checks.
    for (int minute = 0; minute < 60; ++minute) {
        _now = start.addSecs(qint64(minute) * 60);
        checks->checkUpdatesManually(false, 0);
    }
    ASSERT_TRUE(checks->waitForChecks(30000));
    EXPECT_EQ(checker.checks, 0);
    _now = start.addSecs(hour + 1);
    checks->checkUpdatesManually(false, 0);
    ASSERT_TRUE(checks->waitForChecks(30000));
    EXPECT_EQ(checker.checks, 1);
    // Written to the store: another reader of the same defaults sees it.
    EXPECT_EQ(
        OSKUserDefaults(domain()).objectForKey(TLUserAgentUpdateChecks::lastUpdateCheckKey).toDateTime(),
        _now);
    checks->checkUpdatesManually(false, 0);
    ASSERT_TRUE(checks->waitForChecks(30000));
    EXPECT_EQ(checker.checks, 1);

    // A failed contact leaves the date, so the next ticks keep trying.
    checker.answers = {{false, {}}, {false, {}}};
    _now = _now.addSecs(day + 1);
    const QDateTime before = _defaults.objectForKey(TLUserAgentUpdateChecks::lastUpdateCheckKey).toDateTime();
    checks->checkUpdatesManually(false, 0);
    _now = _now.addSecs(60);
    checks->checkUpdatesManually(false, 0);
    ASSERT_TRUE(checks->waitForChecks(30000));
    EXPECT_EQ(checker.checks, 3);
    EXPECT_EQ(_defaults.objectForKey(TLUserAgentUpdateChecks::lastUpdateCheckKey).toDateTime(), before);
}

TEST_F(TLUserAgentUpdateChecksTest, ShowsWhatEachOutcomeCallsForAndReportsFailuresUntilAVersionOK)
{
    using Answer = ScriptedChecker::Answer;
    struct Step
    {
        bool manual;
        Answer answer;
        QString shown; // empty: nothing
    };
    const QString unreachable = TLUserAgentUpdateChecks::serverUnreachableMessage;
    const QString upToDate = TLUserAgentUpdateChecks::upToDateMessage;
    const QString update32 = u"update 3.2 https://tarnoly.example/get/3.2"_s;
    const std::vector<std::vector<Step>> stories = {
        // An automatic failure before any manual check is silent; a found version shows even automatically.
        {{false, {false, {}}, {}}, {false, {true, {}}, {}}, {false, {true, u"3.2"_s}, update32}},
        // The menu with the server down, then up to date: the failures are reported until "Version OK",
        // once per streak for the ticks, every time for the menu.
        {{true, {false, {}}, unreachable},
         {false, {false, {}}, {}},
         {true, {false, {}}, unreachable},
         {true, {true, {}}, upToDate},
         {false, {false, {}}, {}}},
        // Offline after the menu: the ticks report the first failure only; reached again, then offline
        // again, they report the new streak's first.
        {{true, {true, u"3.2"_s}, update32},
         {false, {false, {}}, unreachable},
         {false, {false, {}}, {}},
         {false, {false, {}}, {}},
         {false, {true, u"3.2"_s}, update32},
         {false, {false, {}}, unreachable},
         {false, {false, {}}, {}}},
    };
    for (const std::vector<Step> &story : stories) {
        ScriptedChecker checker;
        auto checks = makeChecks(&checker);
        _presenter.shown.clear();
        for (const Step &step : story) {
            checker.answers = {step.answer};
            if (step.manual)
                checks->checkUpdatesMenu();
            else
                checks->checkUpdatesManually(false, 3); // checks at every tick
            ASSERT_TRUE(checks->waitForChecks(30000));
            EXPECT_EQ(_presenter.shown, step.shown.isEmpty() ? QStringList() : QStringList{step.shown})
                << "step " << (&step - story.data()) << " of story " << (&story - stories.data());
            _presenter.shown.clear();
        }
    }
    EXPECT_TRUE(_presenter.onMainThread);
}

TEST_F(TLUserAgentUpdateChecksTest, ChecksRunOneAtATimeInOrderOnTheirOwnQueue)
{
    // Each check answers a different version, so the panels tell the order in which they ran.
    ScriptedChecker checker;
    for (int i = 1; i <= 5; ++i)
        checker.answers.push_back({true, u"3.%1"_s.arg(i)});
    auto checks = makeChecks(&checker);
    for (int i = 0; i < 5; ++i)
        checks->checkUpdatesMenu();
    ASSERT_TRUE(checks->waitForChecks(30000));
    QStringList expected;
    for (int i = 1; i <= 5; ++i)
        expected.append(u"update 3.%1 https://tarnoly.example/get/3.%1"_s.arg(i));
    EXPECT_EQ(_presenter.shown, expected);
    EXPECT_EQ(checker.threads, QStringList(5, TLUserAgentUpdateChecks::queueLabel));
    EXPECT_TRUE(_presenter.onMainThread);
}

// The menu's "Check updates" with the real checker against a local HTTPS server.
TEST_F(TLUserAgentUpdateChecksTest, TheMenuAgainstARealServer)
{
    TestUpdateServer server;
    ASSERT_NE(server.port(), 0) << server.problem().toStdString();
    TemporaryRoot root;
    const QString infoPlist = OSKPaths::applicationBundle + u"/Contents/Info.plist"_s;
    ASSERT_TRUE(root.makeParent(infoPlist));
    ASSERT_TRUE(
        OSKPropertyList::writeFile(QVariantMap{{u"CFBundleShortVersionString"_s, u"3.1"_s},
                                               {u"CFBundleVersion"_s, u"310"_s},
                                               {TLUpdateChecker::updateHostKey, u"localhost"_s},
                                               {TLUpdateChecker::updatePortKey, qint64(server.port())},
                                               {TLUpdateChecker::updateCAFileKey, server.authorityFile()}},
                                   root.file(infoPlist), {}));
    TLUpdateChecker checker(std::make_unique<OSKNetworkReachability>());
    auto checks = makeChecks(&checker);

    const struct
    {
        int status;
        QByteArray body;
        QString shown;
    } answers[] = {
        {503, "", TLUserAgentUpdateChecks::serverUnreachableMessage},
        {200, R"({"Latest Version Number": 310, "Latest Version String": "3.1"})",
         TLUserAgentUpdateChecks::upToDateMessage},
        {200,
         R"({"Latest Version Number": "320", "Latest Version String": "3.2",
             "Latest Version Download URL": "https://tarnoly.example/3.2"})",
         u"update 3.2 https://tarnoly.example/3.2"_s},
    };
    for (const auto &answer : answers) {
        server.answer(answer.status, answer.body);
        _presenter.shown.clear();
        checks->checkUpdatesMenu();
        ASSERT_TRUE(checks->waitForChecks(120000));
        EXPECT_EQ(_presenter.shown, QStringList{answer.shown}) << answer.body.constData();
    }
    EXPECT_EQ(server.requests().size(), 3);
}
