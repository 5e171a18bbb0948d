#include "TemporaryRoot.h"

#include "foundation/OSKPaths.h"
#include "system/OSKProcessHandle.h"
#include "system/OSKScript.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OSKScriptTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(_root.write(OSKPaths::logFile, {})); }
    // The log's messages, without their stamps and the writer's name that a process of no role gives.
    QStringList messages() const
    {
        const QString writer = u" OSKScriptTest "_s;
        QStringList result;
        for (const QString &line :
             QString::fromUtf8(_root.read(OSKPaths::logFile)).split(u'\n', Qt::SkipEmptyParts))
            result.append(line.mid(line.indexOf(writer) + writer.size()));
        return result;
    }
    QString marker() const { return _root.path() + u"/marker"_s; }

    TemporaryRoot _root;
};

} // namespace

// A text that does not parse is never run, and its one line says so.
TEST_F(OSKScriptTest, RefusesATextThatDoesNotParse)
{
    OSKScript::executeScript(u"touch '%1'; if true; then echo done"_s.arg(marker()));
    EXPECT_EQ(messages(), QStringList{u"Impossible de compiler le script"_s});
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(OSKScriptTest, LogsTheOutputOrTheErrorOfWhatRan)
{
    const struct
    {
        QString text;
        QStringList logged;
    } cases[] = {
        {u"echo '  hello world  '"_s, {u"Resultat de l'execution du script AS: hello world"_s}},
        // Nothing written, nothing logged.
        {u"true"_s, {}},
        {u"echo oops >&2; exit 3"_s, {u"Erreur lors de l'execution du script AS: oops (exit status 3)"_s}},
        {u"exit 4"_s, {u"Erreur lors de l'execution du script AS: exit status 4"_s}},
        // What it wrote before failing is not a result.
        {u"echo partial; false"_s, {u"Erreur lors de l'execution du script AS: exit status 1"_s}},
        {u"kill -KILL $$"_s, {u"Erreur lors de l'execution du script AS: the script was killed"_s}},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(_root.write(OSKPaths::logFile, {}));
        OSKScript::executeScript(c.text);
        EXPECT_EQ(messages(), c.logged) << c.text.toStdString();
    }
}

TEST_F(OSKScriptTest, RunsAScriptFileAndReportsOneThatCannotBeRead)
{
    const QString file = _root.path() + u"/script.sh"_s;
    ASSERT_TRUE(_root.write(u"/script.sh"_s, "printf 'from a file'\n"));
    OSKScript::executeScriptFile(file);
    EXPECT_EQ(messages(), QStringList{u"Resultat de l'execution du script AS: from a file"_s});

    ASSERT_TRUE(_root.write(OSKPaths::logFile, {}));
    OSKScript::executeScriptFile(_root.path() + u"/absent.sh"_s);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(u"Erreur lors de l'execution du script AS: "_s));
}

// Started and left to run: the caller is back before the script has done its work.
TEST_F(OSKScriptTest, StartsATaskWithoutWaitingOrReporting)
{
    const QString gate = _root.path() + u"/gate"_s;
    OSKScript::executeScriptInNSTask(
        u"while [ ! -e '%1' ]; do sleep 0.05; done; echo ran > '%2'"_s.arg(gate, marker()));
    EXPECT_FALSE(QFile::exists(marker()));
    ASSERT_TRUE(_root.write(u"/gate"_s, {}));
    const QDeadlineTimer deadline(60000);
    while (!QFile::exists(marker()) && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(marker()));
    EXPECT_TRUE(messages().isEmpty());
}

// An application without a window or a quit action is not quit in silence.
TEST_F(OSKScriptTest, ReportsAQuitThatCouldNotBeAsked)
{
    QProcess sleeper;
    sleeper.start(u"/bin/sleep"_s, {u"60"_s});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Neither a display nor a session bus: nothing to ask, and nothing of the caller's session is touched.
    qunsetenv("DISPLAY");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const std::optional<quint64> started = OSKProcessHandle::startTimeOf(sleeper.processId());
    ASSERT_TRUE(started);
    std::optional<OSKProcessHandle> process = OSKProcessHandle::open(sleeper.processId(), *started);
    ASSERT_TRUE(process);
    OSKScript::quitApplication(u"sleep"_s, *process);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages().first().startsWith(u"Erreur lors de l'execution du script AS: sleep ("_s))
        << messages().first().toStdString();
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}
