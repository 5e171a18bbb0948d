#include "system/OSKSystemInfo.h"

#include "LogindStandIn.h"
#include "PrivateDBus.h"
#include "TemporaryRoot.h"
#include "foundation/OSKPaths.h"
#include "system/OSKRealHomeDirectory.h"

#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

const QString login1 = LogindStandIn::busName;
const QString login1Path = LogindStandIn::objectPath;
const QString hostname1 = QStringLiteral("org.freedesktop.hostname1");
const QString hostname1Path = QStringLiteral("/org/freedesktop/hostname1");

// Runs `body` in a forked copy of this process and gives what it printed: the version numbers are
// kept once read, so every case needs a process that has not read them yet. Nothing in this test
// program reads them in the parent.
QByteArray inFreshProcess(const std::function<QByteArray()> &body)
{
    int channel[2];
    // This text matches no expected output, so a failed pipe shows up as a failed comparison.
    if (::pipe(channel) != 0)
        return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        const QByteArray output = body();
        // A short or failed write gives exit code 1. _exit skips the copied test framework's
        // atexit handlers and static destructors.
        const bool written = ::write(channel[1], output.constData(), output.size()) == output.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(channel[1]);
    QByteArray output;
    char buffer[256];
    // Reads until end of file (0) or an error (-1), appending each chunk of up to 256 bytes.
    for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, count);
    ::close(channel[0]);
    ::waitpid(pid, nullptr, 0);
    return output;
}

// Prints both numbers separated by a space, for example "12 4" for version 12.4.
QByteArray versionNumbers()
{
    return QByteArray::number(OSKSystemInfo::systemType()) + ' ' +
           QByteArray::number(OSKSystemInfo::systemSubtype());
}

// Sets environment variables for one scope, and puts the previous values back.
class ScopedEnvironment
{
public:
    // A null value unsets the variable, while an empty string sets it to empty.
    ScopedEnvironment(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        for (const auto &[name, value] : values) {
            // Whether the variable was set is kept apart from its value, because a variable set to
            // empty is not the same as an unset one.
            _saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            if (value)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    // Each recorded variable is put back in its earlier state, set to its old value or unset
    // again.
    ~ScopedEnvironment()
    {
        for (const Saved &saved : _saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }

private:
    struct Saved
    {
        // Only the pointer is kept, so the name must outlive the object; the string literals used
        // here do.
        const char *name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<Saved> _saved;
};

} // namespace

TEST(OSKSystemInfo, SystemVersionIsTheVersionIdOfOsRelease)
{
    struct Case
    {
        const char *file;
        std::optional<QString> version;
    };
    // The key must be exactly VERSION_ID. Single or double quotes are removed, as are leading and
    // trailing spaces and a carriage return. A longer key, another key and a commented-out line
    // are ignored. An empty value and an empty file both give nullopt.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n",
         QStringLiteral("12")},
        {"NAME=Fedora\nVERSION_ID=39.1\n", QStringLiteral("39.1")},
        {"VERSION_ID='1.2.3'\n", QStringLiteral("1.2.3")},
        {"  VERSION_ID=\"24.04\"  \r\n", QStringLiteral("24.04")},
        {"VERSION_IDS=7\nVERSION=8\n# VERSION_ID=9\n", std::nullopt},
        {"VERSION_ID=\"\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // A new root for each case, removed at the end of the iteration.
        TemporaryRoot root;
        ASSERT_TRUE(root.write(OSKPaths::osRelease, c.file));
        // Every case runs in this one process and expects its own value, so systemVersion reads
        // the file again on each call.
        EXPECT_EQ(OSKSystemInfo::systemVersion(), c.version);
    }
    TemporaryRoot withoutFile;
    EXPECT_EQ(OSKSystemInfo::systemVersion(), std::nullopt);
}

TEST(OSKSystemInfo, SystemTypeAndSubtypeAreTheFirstTwoNumbers)
{
    struct Case
    {
        const char *version;
        const char *numbers;
    };
    // The first two dot-separated fields as integers, with 0 for a missing or non-numeric field:
    // "11.x" gives "11 0", "rolling" gives "0 0", and "2024.04" gives subtype 4.
    const Case cases[] = {
        {"12", "12 0"},        {"12.4", "12 4"}, {"1.2.3", "1 2"},
        {"2024.04", "2024 4"}, {"11.x", "11 0"}, {"rolling", "0 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        TemporaryRoot root;
        ASSERT_TRUE(root.write(OSKPaths::osRelease, QByteArray("VERSION_ID=\"") + c.version + "\"\n"));
        // A fresh process per case, because the numbers from an earlier case would otherwise be
        // the ones kept.
        EXPECT_EQ(inFreshProcess(versionNumbers), c.numbers);
    }
    TemporaryRoot withoutFile;
    EXPECT_EQ(inFreshProcess(versionNumbers), "0 0");
}

TEST(OSKSystemInfo, VersionNumbersAreReadOncePerProcess)
{
    TemporaryRoot root;
    ASSERT_TRUE(root.write(OSKPaths::osRelease, "VERSION_ID=12.4\n"));
    // The child writes the real file through its copy of root, because the forked process shares
    // the file system.
    const QByteArray seen = inFreshProcess([&root] {
        const QByteArray first = versionNumbers();
        root.write(OSKPaths::osRelease, "VERSION_ID=13.7\n");
        return first + " / " + OSKSystemInfo::systemVersion().value_or(QString()).toUtf8() + " / " +
               versionNumbers();
    });
    // systemVersion sees the new file (13.7), while type and subtype stay at the values read
    // first.
    EXPECT_EQ(seen, "12 4 / 13.7 / 12 4");
}

TEST(OSKSystemInfo, PreferredLanguagesFollowTheLocaleVariables)
{
    struct Case
    {
        // A null pointer unsets the variable and "" sets it empty, as ScopedEnvironment does.
        const char *language, *all, *messages, *lang;
        std::optional<QStringList> expected;
    };
    // LANGUAGE's colon-separated entries come first, followed by the first non-empty of LC_ALL,
    // LC_MESSAGES and LANG, each listed once. The codeset and the "@" modifier are dropped, and
    // "_" becomes "-": "de_DE.UTF-8@euro" gives "de-DE". Only C or POSIX locales give nullopt.
    const Case cases[] = {
        {"fr_FR:de", nullptr, "en_GB.UTF-8", "it_IT.UTF-8",
         QStringList{QStringLiteral("fr-FR"), QStringLiteral("de"), QStringLiteral("en-GB")}},
        {nullptr, "pt_BR.UTF-8", "en_GB.UTF-8", "de_DE", QStringList{QStringLiteral("pt-BR")}},
        {"", "", "", "de_DE.UTF-8@euro", QStringList{QStringLiteral("de-DE")}},
        {"en:en_US", nullptr, nullptr, "en_US.UTF-8",
         QStringList{QStringLiteral("en"), QStringLiteral("en-US")}},
        {nullptr, nullptr, nullptr, "C.UTF-8", std::nullopt},
        {"C", "POSIX", nullptr, nullptr, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(no LANG)");
        // Rebuilt each iteration, so each case starts from the variables the test process had.
        ScopedEnvironment environment{
            {"LANGUAGE", c.language}, {"LC_ALL", c.all}, {"LC_MESSAGES", c.messages}, {"LANG", c.lang}};
        EXPECT_EQ(OSKSystemInfo::userPreferedLanguages(), c.expected);
    }
}

TEST(OSKSystemInfo, RealHomeDirectoryIgnoresHome)
{
    QTemporaryDir elsewhere;
    // The value pointer is used only inside the constructor, while the temporary byte array still
    // exists.
    ScopedEnvironment environment{{"HOME", elsewhere.path().toUtf8().constData()}};
    const passwd *entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(RealHomeDirectory(), QString::fromUtf8(entry->pw_dir));
    EXPECT_NE(RealHomeDirectory(), elsewhere.path());
    // Checks that root's entry in the password database is taken as it is.
    if (::getuid() == 0) {
        EXPECT_EQ(RealHomeDirectory(), QStringLiteral("/root"));
    }
}

// QDBusConnection::systemBus() is made once per process, on first use: this is the only test here that
// uses it, and it starts its bus before that first use.
TEST(OSKSystemInfo, ConsoleUserAndComputerNameComeFromTheSystemBus)
{
    // Both buses are needed because OSKSystemInfo goes through the system bus.
    PrivateDBus bus(PrivateDBus::Role::BothBuses);
    ASSERT_TRUE(bus.isValid());
    ASSERT_TRUE(LogindStandIn::start(bus));

    // With no sessions, uid 0 stands for nobody, and there is no user name.
    EXPECT_EQ(OSKSystemInfo::loggedInUserID(), 0u);
    EXPECT_EQ(OSKSystemInfo::loggedInUser(), std::nullopt);
    // Without hostnamed the kernel's host name is all there is.
    EXPECT_EQ(OSKSystemInfo::rendezvousName(), QSysInfo::machineHostName());

    // A session whose Class is set to greeter does not count as a logged-in user.
    ASSERT_TRUE(LogindStandIn::addSession(bus, QStringLiteral("c1"), 977, QStringLiteral("tlgreeter")));
    ASSERT_TRUE(bus.setProperty(login1, login1Path + QStringLiteral("/session/c1"),
                                QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Class"),
                                QStringLiteral("greeter")));
    EXPECT_EQ(OSKSystemInfo::loggedInUserID(), 0u);
    EXPECT_EQ(OSKSystemInfo::loggedInUser(), std::nullopt);

    ASSERT_TRUE(LogindStandIn::addSession(bus, QStringLiteral("2"), 1234, QStringLiteral("tlalice")));
    EXPECT_EQ(OSKSystemInfo::loggedInUserID(), 1234u);
    EXPECT_EQ(OSKSystemInfo::loggedInUser(), QStringLiteral("tlalice"));

    ASSERT_TRUE(bus.startMock(hostname1, hostname1Path, hostname1));
    // Checks the reply type, so an error reply from the mock stops the test here.
    ASSERT_EQ(
        bus.callMock(hostname1, hostname1Path, QStringLiteral("AddProperties"),
                     {hostname1, QVariantMap{{QStringLiteral("PrettyHostname"), QStringLiteral("Atelier")},
                                             {QStringLiteral("Hostname"), QStringLiteral("atelier")}}})
            .type(),
        QDBusMessage::ReplyMessage);
    // The pretty name wins over the plain host name.
    EXPECT_EQ(OSKSystemInfo::rendezvousName(), QStringLiteral("Atelier"));
}
