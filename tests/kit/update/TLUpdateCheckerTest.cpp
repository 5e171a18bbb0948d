/*
 * Exercises TLUpdateChecker against one TestUpdateServer shared by the whole suite, while each
 * test gets its own TemporaryRoot. SetUp clears the server's recorded requests and gives it a
 * default answer announcing build 300 as "3.0". It then writes an Info.plist with version 2.4.1,
 * build 241, host localhost, the server's port and its authority file, an os-release with
 * VERSION_ID 12, and preferences holding two schedules. Tests rewrite Info.plist through
 * writeInfo, or change the server's answer, before building a checker with realChecker. The checks
 * cover the posted report, the version comparison, failures that keep the stored answer, the
 * answer size bound, unreachable hosts, broken settings, certificate trust and the download
 * address. A last test reads the staged bundle through TARNOLY_ROOT.
 */
#include "update/TLUpdateChecker.h"

#include "TemporaryRoot.h"
#include "TestUpdateServer.h"
#include "foundation/OSKPaths.h"
#include "foundation/OSKPropertyList.h"
#include "system/backends/OSKNetworkReachability.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const QString infoPlist = OSKPaths::applicationBundle + u"/Contents/Info.plist"_s;

// Reports every host as unreachable, so a checker built on it can be shown to skip the request
// even though the server is running.
class UnreachableHost : public OSKReachability
{
public:
    bool isHostReachable(const QString &) const override { return false; }
};

// One server for the suite (making its certificates is the slow part); each test has its own root whose
// application bundle points at it.
class TLUpdateCheckerTest : public testing::Test
{
protected:
    // Created once and deleted after the last test. Per-test state is reset in SetUp through
    // forget() and answer().
    static void SetUpTestSuite() { _server = new TestUpdateServer; }
    static void TearDownTestSuite()
    {
        delete _server;
        _server = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(_server->port(), 0) << _server->problem().toStdString();
        ASSERT_TRUE(_root.isValid());
        _server->forget();
        _server->answer(200, R"({"Latest Version Number": 300, "Latest Version String": "3.0",
                                 "Latest Version Download URL": "https://tarnoly.example/release/3.0"})");
        writeInfo(241);
        // The report's systemVersion comes from this VERSION_ID.
        ASSERT_TRUE(_root.write(OSKPaths::osRelease, "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"));
        const QVariantMap entry{{u"Action Type"_s, u"com.tarnoly.plugin.Sleep"_s}};
        ASSERT_TRUE(_root.makeParent(OSKPaths::preferencesFile));
        // Two identical entries give schedulesCount 2 in the report.
        ASSERT_TRUE(OSKPropertyList::writeFile(QVariantMap{{u"Schedule Array"_s, QVariantList{entry, entry}}},
                                               _root.file(OSKPaths::preferencesFile), {}));
    }

    // Each entry of extra overrides the defaults, and an entry holding an invalid QVariant removes
    // that key. For example, {updateCAFileKey, QVariant()} writes a plist with no authority file.
    void writeInfo(const QVariant &build, QVariantMap extra = {})
    {
        QVariantMap info{{u"CFBundleShortVersionString"_s, u"2.4.1"_s},
                         {u"CFBundleVersion"_s, build},
                         {TLUpdateChecker::updateHostKey, u"localhost"_s},
                         {TLUpdateChecker::updatePortKey, qint64(_server->port())},
                         {TLUpdateChecker::updateCAFileKey, _server->authorityFile()}};
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) {
            if (it.value().isValid())
                info.insert(it.key(), it.value());
            else
                info.remove(it.key());
        }
        ASSERT_TRUE(_root.makeParent(infoPlist));
        ASSERT_TRUE(OSKPropertyList::writeFile(info, _root.file(infoPlist), {}));
    }

    static TLUpdateChecker realChecker()
    {
        return TLUpdateChecker(std::make_unique<OSKNetworkReachability>());
    }

    static inline TestUpdateServer *_server = nullptr;
    TemporaryRoot _root;
};

// The recorded request holds headers as [name, value] pairs. Names match case-insensitively, and
// every match is returned, so a header sent twice shows up as two values.
QStringList headerValues(const QJsonObject &request, const QString &name)
{
    QStringList values;
    for (const QJsonValue &header : request.value(u"headers"_s).toArray()) {
        if (header[0].toString().compare(name, Qt::CaseInsensitive) == 0)
            values.append(header[1].toString());
    }
    return values;
}

} // namespace

TEST_F(TLUpdateCheckerTest, PostsThePrettyPrintedVersionReportWithItsTwoHeaders)
{
    TLUpdateChecker checker = realChecker();
    // Joins the short version string with the build in parentheses.
    EXPECT_EQ(checker.fullVersionString(), u"2.4.1 (241)"_s);
    ASSERT_TRUE(checker.updateLatestVersionDictionary());

    const QList<QJsonObject> requests = _server->requests();
    ASSERT_EQ(requests.size(), 1);
    const QJsonObject request = requests.first();
    EXPECT_EQ(request.value(u"method"_s).toString(), u"POST"_s);
    EXPECT_EQ(request.value(u"path"_s).toString(), u"/latest.php"_s);

    const QByteArray body = request.value(u"body"_s).toString().toUtf8();
    // The bytes sent are exactly what requestBody() produces.
    EXPECT_EQ(body, checker.requestBody());
    // The four-space indent before the key shows the body is pretty-printed JSON.
    EXPECT_TRUE(body.contains("\n    \"version\": 241")) << body.constData();
    const QJsonObject report = QJsonDocument::fromJson(body).object();
    // QJsonObject::keys() returns keys sorted, so this fixes the exact set of four keys.
    EXPECT_EQ(report.keys(),
              (QStringList{u"schedulesCount"_s, u"systemVersion"_s, u"version"_s, u"versionString"_s}));
    EXPECT_EQ(report.value(u"versionString"_s), QJsonValue(u"2.4.1"_s));
    EXPECT_EQ(report.value(u"systemVersion"_s), QJsonValue(u"12"_s));
    // Integers, not reals or strings: the text holds no fraction or quote around them.
    EXPECT_EQ(report.value(u"version"_s), QJsonValue(241));
    EXPECT_EQ(report.value(u"schedulesCount"_s), QJsonValue(2));
    // Either ending fits, depending on where the key falls in the printed object.
    EXPECT_TRUE(body.contains("\"schedulesCount\": 2\n") || body.contains("\"schedulesCount\": 2,\n"));

    // Exactly one Content-Length header, equal to the body's byte count.
    EXPECT_EQ(headerValues(request, u"Content-Length"_s), QStringList{QString::number(body.size())});
    EXPECT_EQ(headerValues(request, u"Content-Type"_s),
              QStringList{u"application/x-www-form-urlencoded charset=utf-8"_s});
}

TEST_F(TLUpdateCheckerTest, AnnouncesOnlyABuildAboveTheInstalledOne)
{
    struct Case
    {
        QVariant installed;
        QByteArray announcedNumber;
        std::optional<QString> expected;
    };
    // For example, 300 against 300 gives nothing, because only a strictly higher build counts, and
    // a null number gives nothing.
    const Case cases[] = {
        {qint64(241), "300", u"3.0"_s},
        {qint64(300), "300", std::nullopt},
        {qint64(301), "300", std::nullopt},
        {u"241"_s, "\"300\"", u"3.0"_s}, // a numeric string counts as its number
        {qint64(241), "null", std::nullopt},
    };
    for (const Case &c : cases) {
        // Info.plist is rewritten and a fresh checker is built on each pass, so every case reads
        // its own installed build.
        writeInfo(c.installed);
        _server->answer(200, "{\"Latest Version Number\": " + c.announcedNumber +
                                 ", \"Latest Version String\": \"3.0\","
                                 " \"Latest Version Download URL\": \"https://tarnoly.example/3.0\"}");
        TLUpdateChecker checker = realChecker();
        ASSERT_TRUE(checker.updateLatestVersionDictionary());
        EXPECT_EQ(checker.latestVersion(), c.expected)
            << c.installed.toString().toStdString() << " against " << c.announcedNumber.constData();
        // The download address is stored whether or not the build is newer.
        EXPECT_EQ(checker.latestVersionURL(), std::optional<QUrl>(QUrl(u"https://tarnoly.example/3.0"_s)));
    }
}

TEST_F(TLUpdateCheckerTest, AFailedCheckKeepsTheStoredAnswer)
{
    TLUpdateChecker checker = realChecker();
    ASSERT_TRUE(checker.updateLatestVersionDictionary());
    ASSERT_EQ(checker.latestVersion(), u"3.0"_s);
    // The answer from the first check, which every failure below must leave untouched.
    const QVariantMap stored = checker.latestVersionDictionary();

    struct Failure
    {
        int status;
        QByteArray body;
    };
    const Failure failures[] = {
        {200, ""},
        {200, "<html>not JSON</html>"},
        {200, "[{\"Latest Version Number\": 1}]"}, // an array holds no answer
        {200, "\"3.0\""},
        {500, "{\"error\": \"database down\"}"}, // an error page in JSON is still an error
        {404, "{}"},
    };
    for (const Failure &failure : failures) {
        _server->answer(failure.status, failure.body);
        EXPECT_FALSE(checker.updateLatestVersionDictionary()) << failure.body.constData();
        EXPECT_EQ(checker.latestVersionDictionary(), stored) << failure.body.constData();
        EXPECT_EQ(checker.latestVersion(), u"3.0"_s);
    }
    // Every failure still made a request: 1 plus 6 gives 7.
    EXPECT_EQ(_server->requests().size(), 1 + qsizetype(std::size(failures)));
}

// AddressSanitizer keeps freed blocks resident for a while (its quarantine), so under it only the growth
// is measured, against the answer's own size, which an unbounded read would reach.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// The process's peak resident memory, in KiB.
qint64 peakResidentKiB()
{
    // VmHWM is the peak resident size, which the kernel reports in kB. The function returns -1 if
    // the file cannot be read or has no such line.
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The server decides how much it sends: an answer past the bound counts as none, whether its length is
// announced or not, and a 400 MB one costs the process next to nothing.
TEST_F(TLUpdateCheckerTest, ReadsNoAnswerPastTheBound)
{
    TLUpdateChecker checker = realChecker();
    const QByteArray answer = R"({"Latest Version Number": 300, "Latest Version String": "3.0"})";
    // Pads the JSON with trailing spaces up to exactly maximumAnswerSize bytes, which still
    // parses.
    const QByteArray fits = answer + QByteArray(TLUpdateChecker::maximumAnswerSize - answer.size(), ' ');
    _server->answer(200, fits);
    ASSERT_TRUE(checker.updateLatestVersionDictionary());
    const QVariantMap stored = checker.latestVersionDictionary();

    _server->answer(200, fits + ' ');
    EXPECT_FALSE(checker.updateLatestVersionDictionary()) << "one byte past the bound";
    const qint64 before = peakResidentKiB();
    ASSERT_GT(before, 0);
    // 400 MiB, which is 409600 KiB.
    constexpr qint64 streamed = qint64(400) * 1024 * 1024;
    // Covers a stream that announces its length and one that does not.
    for (const bool announced : {true, false}) {
        _server->stream(streamed, announced);
        EXPECT_FALSE(checker.updateLatestVersionDictionary()) << "announced: " << announced;
    }
    EXPECT_EQ(checker.latestVersionDictionary(), stored);
    const qint64 peak = peakResidentKiB();
    // Without the sanitizer, the absolute peak must stay under 100 MiB (102400 KiB), well below
    // the 400 MiB streamed.
    if (underAddressSanitizer)
        EXPECT_LT(peak - before, streamed / 1024) << "peak " << peak << " KiB, " << before << " KiB before";
    else
        EXPECT_LT(peak, 100 * 1024);
}

TEST_F(TLUpdateCheckerTest, SendsNothingWhenTheServerIsNotReachable)
{
    // The real resolver: a name under ".invalid" never resolves.
    writeInfo(qint64(241), {{TLUpdateChecker::updateHostKey, u"update.tarnoly.invalid"_s}});
    EXPECT_FALSE(realChecker().updateLatestVersionDictionary());

    // A host the network cannot reach now, although the server runs: the request is never made.
    writeInfo(qint64(241));
    // Info.plist again points at the running server, so only the reachability check can stop the
    // request.
    TLUpdateChecker offline(std::make_unique<UnreachableHost>());
    EXPECT_FALSE(offline.updateLatestVersionDictionary());
    EXPECT_FALSE(offline.latestVersion());
    // Covers both checks above. Neither the unresolvable name nor the unreachable host produced a
    // request.
    EXPECT_TRUE(_server->requests().isEmpty());

    EXPECT_TRUE(OSKNetworkReachability().isHostReachable(u"localhost"_s));
    EXPECT_FALSE(OSKNetworkReachability().isHostReachable(u"update.tarnoly.invalid"_s));
}

TEST_F(TLUpdateCheckerTest, SendsNothingWithoutAnInstalledVersionOrAUsableServerName)
{
    // Broken settings: a missing version string, a missing host, a host carrying path and query
    // characters, a port above 65535, and a non-numeric port.
    const QVariantMap broken[] = {
        {{u"CFBundleShortVersionString"_s, QVariant()}},
        {{TLUpdateChecker::updateHostKey, QVariant()}},
        {{TLUpdateChecker::updateHostKey, u"localhost/evil?x="_s}},
        {{TLUpdateChecker::updatePortKey, qint64(70000)}},
        {{TLUpdateChecker::updatePortKey, u"https"_s}},
    };
    for (const QVariantMap &change : broken) {
        writeInfo(qint64(241), change);
        EXPECT_FALSE(realChecker().updateLatestVersionDictionary()) << change.firstKey().toStdString();
    }
    // With no bundle at all, the version string is empty and the build reads as 0.
    QDir(_root.file(OSKPaths::applicationBundle)).removeRecursively();
    TLUpdateChecker checker = realChecker();
    EXPECT_EQ(checker.versionString(), QString());
    EXPECT_EQ(checker.version(), 0);
    EXPECT_FALSE(checker.updateLatestVersionDictionary());
    // None of the six attempts reached the server.
    EXPECT_TRUE(_server->requests().isEmpty());
}

TEST_F(TLUpdateCheckerTest, TrustsTheMirrorOnlyThroughANamedAuthority)
{
    // Without the authority the certificate does not verify, and the exchange stops before any request.
    writeInfo(qint64(241), {{TLUpdateChecker::updateCAFileKey, QVariant()}});
    EXPECT_FALSE(realChecker().updateLatestVersionDictionary());
    EXPECT_TRUE(_server->requests().isEmpty());

    // OpenSSL's own variable names it the way an administrator would.
    qputenv("SSL_CERT_FILE", _server->authorityFile().toLocal8Bit());
    TLUpdateChecker checker = realChecker();
    const bool trusted = checker.updateLatestVersionDictionary();
    // Unset right after the check, so later tests still run without it.
    qunsetenv("SSL_CERT_FILE");
    EXPECT_TRUE(trusted);
    EXPECT_EQ(checker.latestVersion(), u"3.0"_s);
    EXPECT_EQ(_server->requests().size(), 1);
}

TEST_F(TLUpdateCheckerTest, OffersOnlyAWebAddressForTheDownload)
{
    const std::pair<QByteArray, bool> addresses[] = {
        {"https://tarnoly.example/get", true},
        {"http://mirror.local/get", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"not an address", false},
        {"42", false},
    };
    TLUpdateChecker checker = realChecker();
    for (const auto &[address, accepted] : addresses) {
        // "42" goes in as a bare JSON number and every other entry as a string, so a non-string
        // value is rejected too.
        const QByteArray value = address == "42" ? address : "\"" + address + "\"";
        _server->answer(200,
                        "{\"Latest Version Number\": 300, \"Latest Version Download URL\": " + value + "}");
        // The check itself succeeds. Only the download address is filtered.
        ASSERT_TRUE(checker.updateLatestVersionDictionary());
        EXPECT_EQ(checker.latestVersionURL().has_value(), accepted) << address.constData();
    }
}

// The bundle that the build ships: its version and the server it names.
TEST(TLUpdateCheckerStagedTest, ReadsTheShippedBundle)
{
    // Must start unset, because the test unsets it at the end instead of restoring a previous
    // value.
    ASSERT_FALSE(qEnvironmentVariableIsSet("TARNOLY_ROOT"));
    // Points the root at the staged build directory given at compile time.
    qputenv("TARNOLY_ROOT", TARNOLY_STAGE_DIR);
    const TLUpdateChecker checker(std::make_unique<OSKNetworkReachability>());
    const QString full = checker.fullVersionString();
    const QUrl server = checker.serverURL();
    // Both values are read before the variable is removed.
    qunsetenv("TARNOLY_ROOT");
    EXPECT_EQ(full, u"2.4.1 (241)"_s);
    EXPECT_EQ(server, QUrl(u"https://update.tarnoly.com/latest.php"_s));
}
