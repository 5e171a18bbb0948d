/*
 * Checks the logging helpers in three ways: OSKFormat's printf-like conversion against a list of
 * arguments, OSKAppendStringToFile's stamped appends and its console report when the open fails,
 * and OSKLog as called by a separate probe process. The probe is started through a symlink named
 * after the process name under test, with TARNOLY_ROOT set to a temporary root, so every run
 * writes into that root's log file. The test then reads the file back and matches it against
 * expressions built on stampPattern. The tests that need another owner or another user skip
 * themselves unless run as root.
 */
#include "ChildProcess.h"
#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "system/OSKLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stamp is three letters with a capital first, a blank, a two-digit number, a blank and an
// hh:mm:ss time, for example "Mar 05 14:07:09", with no year; every line test anchors its body
// right after it.
const QString stampPattern = QStringLiteral("[A-Z][a-z]{2} \\d{2} \\d{2}:\\d{2}:\\d{2}");

// Keeps the permission, set-id and sticky bits (mask 07777). It returns mode_t(-1) when stat
// fails, so a missing file never equals a real mode such as 0666.
mode_t modeOf(const QString &path)
{
    struct stat info
    {};
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? (info.st_mode & 07777) : mode_t(-1);
}

// Runs the probe under the given process name inside the test's root and returns its log lines.
class OSKLogProbeTest : public testing::Test
{
protected:
    // The log file's folder is made here, and only the file itself is left for the probe to
    // create. Both folders get 0755 so that a probe run as another user can pass through them.
    void SetUp() override
    {
        ASSERT_TRUE(_root.isValid());
        ASSERT_TRUE(_root.makeParent(OSKPaths::logFile));
        // Other users must reach the root to log into it.
        ::chmod(_root.path().toLocal8Bit().constData(), 0755);
        // The links folder goes away with its links when the fixture is destroyed.
        _links.setAutoRemove(true);
        ::chmod(_links.path().toLocal8Bit().constData(), 0755);
    }

    // The probe runs under the link's name. The result of QFile::link is not checked, so a name
    // used twice in one test reuses the first link.
    QString probeNamed(const QString &name)
    {
        const QString link = _links.filePath(name);
        QFile::link(QStringLiteral(TARNOLY_LOG_PROBE), link);
        return link;
    }

    // Runs the probe once, with message as its only argument, against this fixture's root. With
    // as, it runs under that uid through ChildProcess::runAs, and otherwise as the test's own
    // user.
    ChildResult log(const QString &name, const QString &message, std::optional<uid_t> as = std::nullopt)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
        const QString program = probeNamed(name);
        return as ? ChildProcess::runAs(*as, program, {message}, environment)
                  : ChildProcess::run(program, {message}, environment);
    }

    // logText gives the file's contents through the root, and logPath gives its full path on disk
    // for stat, chmod and remove.
    QString logText() const { return QString::fromUtf8(_root.read(OSKPaths::logFile)); }
    QString logPath() const { return _root.file(OSKPaths::logFile); }

    TemporaryRoot _root;
    QTemporaryDir _links;
};

} // namespace

// Each case gives a format, its arguments and the expected text. Worked examples: %05d of 42 gives
// "00042", %-3d of 1 gives "1" and two blanks, %u of -1 gives 4294967295 (32 bits), and %@ of a
// list gives a parenthesised block with four-space indents and quoted strings. A format with no
// arguments keeps "%d" as written, and a lone trailing % is kept.
TEST(OSKFormat, ConvertsLikeTheSystemMessagesAreWritten)
{
    struct Case
    {
        const char *format;
        QList<OSKFormatArgument> arguments;
        QString expected;
    };
    const QList<Case> cases = {
        {"Lancement du demon (uid: %d).", {0}, QStringLiteral("Lancement du demon (uid: 0).")},
        {"Next event: %@ - s:%d - w:%d",
         {QStringLiteral("Sleep"), 1, 0},
         QStringLiteral("Next event: Sleep - s:1 - w:0")},
        {"%d plug-ins charges", {qint64(3)}, QStringLiteral("3 plug-ins charges")},
        {"%u %x %05d %-3d| %.2f %%", {uint(7), 255, 42, 1, 2.5}, QStringLiteral("7 ff 00042 1  | 2.50 %")},
        {"SIG %d recu.", {}, QStringLiteral("SIG %d recu.")},
        {"%s and %@",
         {"utf8 \xc3\xa9", QVariant(QVariantList{1, QStringLiteral("a b")})},
         QStringLiteral("utf8 \u00e9 and (\n    1,\n    \"a b\"\n)")},
        {"%u", {-1}, QStringLiteral("4294967295")},
        {"trailing %", {1}, QStringLiteral("trailing %")},
    };
    // The format is streamed as the failure message, so a failing case names itself.
    for (const Case &c : cases)
        EXPECT_EQ(OSKFormat(c.format, c.arguments), c.expected) << c.format;
}

// Each append gets its own stamp and one blank, and no newline is added. So "first" runs straight
// into the second stamp, and " second\n" shows two blanks after it.
TEST(OSKAppendStringToFile, WritesStampBlankAndTheStringAsGiven)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log"));
    OSKAppendStringToFile(QStringLiteral("first"), path);
    OSKAppendStringToFile(QStringLiteral(" second\n"), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(QRegularExpression(QLatin1Char('^') + stampPattern + QLatin1String(" first") + stampPattern +
                                   QLatin1String("  second\n$"))
                    .match(text)
                    .hasMatch())
        << qPrintable(text);
}

// The folder does not exist, so the open fails with errno 2 (ENOENT). The only trace is one line
// on stderr, and no file is made.
TEST(OSKAppendStringToFile, ReportsAFailedOpenOnTheConsoleOnly)
{
    const QString missing = QStringLiteral("/nonexistent-folder/tarnoly.log");
    testing::internal::CaptureStderr();
    OSKAppendStringToFile(QStringLiteral("lost\n"), missing);
    const std::string console = testing::internal::GetCapturedStderr();
    EXPECT_EQ(console, "Could not open file for writing (errno: 2)\n");
    EXPECT_FALSE(QFile::exists(missing));
}

// Only the exact names tarnolyd, Tarnoly Agent, Tarnoly and Tarnoly Admin get the parenthesised
// prefix with a role. A name in other capitals gets the name itself, a blank and the message.
TEST_F(OSKLogProbeTest, EachProcessNameGetsItsRole)
{
    struct Case
    {
        QString name;
        QString bodyPattern; // after the stamp and one blank
    };
    // An opening parenthesis, two numbers, and then the effective uid of this test, since the
    // probe runs as the same user.
    const QString ids = QStringLiteral("\\(\\d+ - \\d+ - %1 - ").arg(geteuid());
    const QList<Case> cases = {
        {QStringLiteral("tarnolyd"), ids + QLatin1String("Daemon\\): hello")},
        {QStringLiteral("Tarnoly Agent"), ids + QLatin1String("User Agent\\): hello")},
        {QStringLiteral("Tarnoly"), ids + QLatin1String("App\\): hello")},
        {QStringLiteral("Tarnoly Admin"), ids + QLatin1String("Admin\\): hello")},
        {QStringLiteral("TARNOLYD"), QStringLiteral("TARNOLYD hello")},
        {QStringLiteral("Tarnoly agent"), QStringLiteral("Tarnoly agent hello")},
        {QStringLiteral("Tarnolyd"), QStringLiteral("Tarnolyd hello")},
    };
    for (const Case &c : cases) {
        // Removing the file before each case leaves exactly one line, which the ^ and \n$ anchors
        // need.
        QFile::remove(logPath());
        ASSERT_EQ(log(c.name, QStringLiteral("hello")).exitCode, 0);
        const QRegularExpression line(QLatin1Char('^') + stampPattern + QLatin1Char(' ') + c.bodyPattern +
                                      QLatin1String("\n$"));
        EXPECT_TRUE(line.match(logText()).hasMatch()) << qPrintable(c.name) << ": " << qPrintable(logText());
    }
}

// Only the first line of a message carries the stamp and prefix, and the second is written bare.
// The trailing newline gives split a third, empty element.
TEST_F(OSKLogProbeTest, LinesOfAMessageFollowTheFirstWithoutPrefix)
{
    ASSERT_EQ(log(QStringLiteral("tarnolyd"), QStringLiteral("one\ntwo")).exitCode, 0);
    const QStringList lines = logText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QLatin1String("Daemon): one")));
    EXPECT_EQ(lines[1], QStringLiteral("two"));
    EXPECT_EQ(lines[2], QString());
}

// The file is made beforehand with mode 0600. After one write by a root probe it must be 0666, and
// the line must show uid 0.
TEST_F(OSKLogProbeTest, ARootWriterLeavesTheFileWritableByEveryone)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root: the mode change is made by root writers only";
    ASSERT_TRUE(_root.write(OSKPaths::logFile, {}));
    ::chmod(logPath().toLocal8Bit().constData(), 0600);
    ASSERT_EQ(log(QStringLiteral("tarnolyd"), QStringLiteral("as root")).exitCode, 0);
    EXPECT_EQ(modeOf(logPath()), mode_t(0666));
    EXPECT_TRUE(logText().contains(QLatin1String(" - 0 - Daemon): as root\n")));
}

// The log path is a symlink to a 0600 file. The probe must refuse it with one line on stderr and
// still exit 0, leaving the target's bytes and mode and the link itself unchanged.
TEST_F(OSKLogProbeTest, ARootWriterNeverFollowsALinkInTheFilesPlace)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root: root's writes are the ones a link would misuse";
    ASSERT_TRUE(_root.write(QStringLiteral("/target"), "precious\n"));
    const QString target = _root.file(QStringLiteral("/target"));
    ::chmod(target.toLocal8Bit().constData(), 0600);
    ASSERT_TRUE(QFile::link(target, logPath()));
    const ChildResult result = log(QStringLiteral("tarnolyd"), QStringLiteral("through the link"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError,
              QStringLiteral("Fichier refuse, un lien ou un fichier special occupe sa place : %1\n")
                  .arg(logPath())
                  .toUtf8());
    EXPECT_EQ(_root.read(QStringLiteral("/target")), QByteArray("precious\n"));
    EXPECT_EQ(modeOf(target), mode_t(0600));
    EXPECT_TRUE(QFileInfo(logPath()).isSymLink());
}

// The file is made with 0646 so that nobody may write to it. After nobody's write the mode is
// still 0646, and the line names nobody's uid.
TEST_F(OSKLogProbeTest, AUserWriterNeverChangesTheMode)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root to run the writer as another user";
    ASSERT_TRUE(_root.write(OSKPaths::logFile, {}));
    ::chmod(logPath().toLocal8Bit().constData(), 0646);
    ASSERT_EQ(
        log(QStringLiteral("Tarnoly Agent"), QStringLiteral("as a user"), ChildProcess::nobody).exitCode, 0);
    EXPECT_EQ(modeOf(logPath()), mode_t(0646));
    EXPECT_TRUE(
        logText().contains(QStringLiteral(" - %1 - User Agent): as a user\n").arg(ChildProcess::nobody)));
}

// With no file present, nobody cannot create one, so the open fails with errno 13 (EACCES). That
// line reaches stderr and no file appears.
TEST_F(OSKLogProbeTest, AUserWhoMayNotCreateTheFileGetsTheConsoleLine)
{
    if (!ChildProcess::isRoot())
        GTEST_SKIP() << "needs root to run the writer as another user";
    const ChildResult result =
        log(QStringLiteral("Tarnoly Agent"), QStringLiteral("lost"), ChildProcess::nobody);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardError, QByteArray("Could not open file for writing (errno: 13)\n"));
    EXPECT_FALSE(QFile::exists(logPath()));
}

// Two probes run at once, under the App and Admin names, and each logs the same 400-x payload 200
// times. The file must hold 400 lines, each matching the whole pattern, so no line may be split or
// mixed with another.
TEST_F(OSKLogProbeTest, ConcurrentWritersProduceWholeLines)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARNOLY_ROOT"), _root.path());
    const QString payload = QString(400, QLatin1Char('x'));
    QList<QProcess *> writers;
    for (const QString &name : {QStringLiteral("Tarnoly"), QStringLiteral("Tarnoly Admin")}) {
        auto *process = new QProcess;
        process->setProcessEnvironment(environment);
        process->start(probeNamed(name), {payload, QStringLiteral("200")});
        writers << process;
    }
    for (QProcess *process : writers) {
        EXPECT_TRUE(process->waitForFinished(30000));
        delete process;
    }
    // SkipEmptyParts drops the empty element after the final newline, so the count is lines
    // written.
    const QStringList lines = logText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 400);
    const QRegularExpression whole(QLatin1Char('^') + stampPattern +
                                   QLatin1String(" \\(\\d+ - \\d+ - \\d+ - (App|Admin)\\): x{400}$"));
    for (const QString &line : lines)
        ASSERT_TRUE(whole.match(line).hasMatch()) << qPrintable(line.left(80));
}
